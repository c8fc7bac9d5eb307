// Indices 8 and 9: drawing a frame and flipping it, with the special tasks'
// event codes, TTL lines, outputs and sounds switched at the flip.
#include "MexOutputs.h"
#include "PictorDAQ.h"
#include "StimulusHandlers.h"
#include "StimulusShared.h"

namespace stimgate {

namespace {

double clock_now() { return pictor_daq().clock(); }

void draw_on(Drawable* screen, bool clear, uint64_t refresh) {
  if (clear) screen->clear();
  screen->beginscene();
  engine().Draw(screen, refresh);
  screen->endscene();
}

// Code 1: the timed present of the subject screen, then the control
// screen's present and, when asked, half a frame of its (or the subject
// window's) messages, so that touches keep arriving while a script flips.
void present_screens(const Args& in, Outputs& out) {
  const int32_t flags = int_at(in, 1);
  Drawable* subject = pictor::SubjectScreen();
  Drawable* control = pictor::ControlScreen();
  if ((flags & 1) && subject) subject->timedpresent();
  out.set(0, number_value(clock_now()));
  if (!(flags & 2) || !control) return;
  control->present();
  if (!subject || !in.has(3) || !flag_at(in, 2)) return;
  Drawable* pumped = flag_at(in, 3) ? control : subject;
  const double until = clock_now() + 500.0 / subject->refreshrate;
  while (clock_now() < until && pumped->pumpmessage()) {
  }
}

// Code 3: the trial's last codes, every collective sound stopped, and the
// workers of the special tasks joined.
void end_trial(const Args& in) {
  const std::vector<double> codes = in.doubles(1);
  PictorDAQ& daq = pictor_daq();
  daq.record(codes);
  if (pictor* e = pictor_holder().existing()) e->Play(0, false);
  daq.join();
}

// Code 4, the toggling flip. Graphics are not switched here: what the
// script activated is drawn already.
void toggling_flip(const Args& in, Outputs& out) {
  const bool present = flag_at(in, 1);
  const std::vector<double> codes = in.doubles(2);
  const bool end_previous = in.has(3) ? flag_at(in, 3) : true;
  PictorDAQ& daq = pictor_daq();
  pictor* e = pictor_holder().existing();
  if (present && pictor::SubjectScreen()) pictor::SubjectScreen()->timedpresent();
  const double flipped = clock_now();
  daq.record(codes);
  daq.launch_timed_ttls();
  if (end_previous) {
    if (e) e->StopInactiveSounds();
    daq.stop_started_outputs();
  }
  if (e) e->Play(0, true);
  daq.start_queued_outputs();
  // A collective sound plays at one flip only, unless activated again.
  if (e) e->ActivateSound(0, false);
  out.set(0, number_value(flipped));
}

}  // namespace

void draw_frame(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  const uint64_t refresh = in.code(0);
  const int32_t flags = int_at(in, 1);
  const bool clear = flag_at(in, 2);
  Drawable* subject = pictor::SubjectScreen();
  Drawable* control = pictor::ControlScreen();
  if (subject && (flags & 1)) draw_on(subject, clear, refresh);
  if (control && (flags & 2)) draw_on(control, clear, refresh);
}

void flip(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  // With presentation off a script runs its trials without a screen: every
  // flip only tells the time.
  if (pictor_holder().presentation_off()) {
    out.set(0, number_value(clock_now()));
    return;
  }
  switch (in.code(0)) {
    case 1: present_screens(in, out); return;
    case 2:
      if (Drawable* subject = pictor::SubjectScreen()) subject->present();
      out.set(0, number_value(clock_now()));
      return;
    case 3: end_trial(in); return;
    case 4: toggling_flip(in, out); return;
    default: return;
  }
}

}  // namespace stimgate
