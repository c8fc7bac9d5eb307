/*
 * Draws a line of UTF-8 text through GDI and keeps its box in step with the text, font and
 * alignment. measure sizes each screen's picture to the text's extent in that screen's context,
 * takes one size for the box, then calls layout, which places the box around the origin. Each
 * setter updates its state, measures again or lays out again as it needs, and marks the graphic
 * dirty, rebuilding at once only when asked.
 */
#include "UserText.h"

#include "Win32Failure.h"

UserText::UserText(const std::string& text, int screens)
    : GdiGraphic(kTextKind, Point(0, 0), Size(0, 0), screens), text_(text), wide_(GdiText(text)) {
  measure();
}

void UserText::measure() {
  Size subject, control;
  bool haveSubject = false;
  eachgdi([&](GdiQuad& q, int mask) {
    SIZE extent = {0, 0};
    // Empty text keeps a 0 by 0 extent without asking GDI; negative extents are clamped to 0.
    if (!wide_.empty()) GetTextExtentPoint32W(q.dc(), wide_.c_str(), int(wide_.size()), &extent);
    Size s(uint32_t(extent.cx > 0 ? extent.cx : 0), uint32_t(extent.cy > 0 ? extent.cy : 0));
    q.texture(s);
    // Any other mask is taken as the control picture's size.
    if (mask == kSubjectPlacement) {
      subject = s;
      haveSubject = true;
    } else {
      control = s;
    }
  });
  // The subject's size is used so that both screens share one box; the control's is used only when
  // no subject picture was measured.
  const Size& used = haveSubject ? subject : control;
  sizeRect_ = Rect(0, 0, int32_t(used.width), int32_t(used.height));
  layout();
}

void UserText::layout() {
  const int32_t w = sizeRect_.width(), h = sizeRect_.height();
  // With origin x 100 and width 40, halign 2 gives left 80, 3 gives 60, anything else 100; valign
  // works the same way on y.
  const int32_t left = halign_ == 2 ? origin_.x - w / 2 : halign_ == 3 ? origin_.x - w : origin_.x;
  const int32_t top = valign_ == 2 ? origin_.y - h / 2 : valign_ == 3 ? origin_.y - h : origin_.y;
  textBox_ = Rect(left, top, left + w, top + h);
}

void UserText::gdidraw(HDC dc, Size) {
  SetTextColor(dc, color_.colorref());
  SetBkColor(dc, bgcolor_.colorref());
  // The opaque background fills the text cell with bgcolor, which starts as GdiKeyColor().
  SetBkMode(dc, OPAQUE);
  if (!wide_.empty() && !TextOutW(dc, 0, 0, wide_.c_str(), int(wide_.size())))
    PICTOR_WIN32_FAILURE("::TextOut", GetLastError());
}

void UserText::changed(bool rebuildnow) {
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void UserText::origin(Point p, bool rebuildnow) {
  origin_ = p;
  layout();
  changed(rebuildnow);
}

void UserText::text(const std::string& text, bool rebuildnow) {
  text_ = text;
  wide_ = GdiText(text);
  measure();
  changed(rebuildnow);
}

void UserText::color(Color c, bool rebuildnow) {
  color_ = c;
  changed(rebuildnow);
}

void UserText::bgcolor(Color c, bool rebuildnow) {
  bgcolor_ = c;
  changed(rebuildnow);
}

void UserText::fontface(const std::string& face, bool rebuildnow) {
  // measure follows each font change because the text's extent depends on the font.
  font(face, font().size, font().flags, false);
  measure();
  changed(rebuildnow);
}

void UserText::fontsize(int points, bool rebuildnow) {
  font(font().face, points, font().flags, false);
  measure();
  changed(rebuildnow);
}

void UserText::fontstyle(int flags, bool rebuildnow) {
  font(font().face, font().size, flags, false);
  measure();
  changed(rebuildnow);
}

void UserText::halign(int a, bool rebuildnow) {
  halign_ = a;
  layout();
  changed(rebuildnow);
}

void UserText::valign(int a, bool rebuildnow) {
  valign_ = a;
  layout();
  changed(rebuildnow);
}

void UserText::onviewport(Observable*, void*) {
  if (!controlQuad_) return;
  // The control quad shows the whole text picture at textBox_ mapped for the control screen.
  controlQuad_->place(maprect(textBox_, kControlPlacement), sizeRect_, angle_, scale_);
  dirty_ = true;
}

void UserText::push() {
  GdiGraphic::push();
  saved_.push_back(Saved{text_, color_, halign_, valign_, font()});
}

void UserText::pop() {
  GdiGraphic::pop();
  if (saved_.empty()) return;
  // The entry is moved out before pop_back destroys it.
  Saved s = std::move(saved_.back());
  saved_.pop_back();
  text_ = std::move(s.text);
  // The wide copy is not saved; it is derived again from the restored text.
  wide_ = GdiText(text_);
  color_ = s.color;
  halign_ = s.halign;
  valign_ = s.valign;
  font(s.font.face, s.font.size, s.font.flags, false);
  measure();
}
