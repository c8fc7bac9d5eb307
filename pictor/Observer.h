/*
 * Receives, through update, each code and argument an Observable announces.
 */
#pragma once

class Observable;

class Observer {
public:
  virtual ~Observer() = default;
  virtual void update(Observable* sender, int code, void* arg, Observer* except) = 0;
};
