#pragma once
#include <deque>
#include <string>

#include "GdiGraphic.h"

// A line of text drawn by GDI, its box placed around the origin by the
// horizontal and vertical alignment. On the control screen the text keeps
// its subject-screen picture, scaled into the viewport, so it reads the
// same on both.
class UserText : public GdiGraphic {
public:
  // The text is UTF-8.
  UserText(const std::string& text, int screens);

  void gdidraw(HDC dc, Size size) override;
  Rect rect() override { return textBox_; }
  using SpriteGraphic::origin;
  void origin(Point p, bool rebuild) override;
  void push() override;
  void pop() override;

  const std::string& text() const { return text_; }
  virtual void text(const std::string& text, bool rebuild);
  Color color() const { return color_; }
  virtual void color(Color c, bool rebuild);
  Color bgcolor() const { return bgcolor_; }
  virtual void bgcolor(Color c, bool rebuild);
  virtual void fontface(const std::string& face, bool rebuild);
  virtual void fontsize(int points, bool rebuild);
  virtual void fontstyle(int flags, bool rebuild);
  int halign() const { return halign_; }
  virtual void halign(int a, bool rebuild);  // 2 centre, 3 right, any other left
  int valign() const { return valign_; }
  virtual void valign(int a, bool rebuild);  // 2 middle, 3 bottom, any other top

protected:
  void onviewport(Observable* sender, void* arg) override;
  Rect source(int mask) override { return sizeRect_; }

private:
  struct Saved {
    std::string text;
    Color color;
    int halign, valign;
    Font font;
  };
  // Sizes each picture to the text's extent in its own context.
  void measure();
  // Places the text box around the origin.
  void layout();
  void changed(bool rebuild);

  std::string text_;
  std::wstring wide_;
  Color color_ = Color(0xFFFFFFu);
  Color bgcolor_ = GdiKeyColor();
  int halign_ = 1;
  int valign_ = 1;
  Rect textBox_;
  std::deque<Saved> saved_;
};
