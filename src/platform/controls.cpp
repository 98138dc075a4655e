// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in controls: their Qt widgets and their window procedures, which a program may
// replace (subclassing) and call on with CallWindowProcA.

#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QValidator>
#include <algorithm>
#include <climits>

#include "platform/host_widget.h"
#include "platform/internal.h"

namespace tono::platform::detail {
namespace {

// Builds the Qt widgets behind buttons, group boxes, edit fields and progress bars, and answers
// the messages sent to them. CreateControlWidget makes the widget from the Window record;
// afterwards the procedures keep record and widget in step, changing the record and then passing
// the new state to Qt. Signals carry the other direction: a click becomes a posted WM_COMMAND for
// the parent, and typed text is copied back into the record. Statics get no widget here:
// StaticProcedure paints their icon, or marks the window so that its text is drawn through
// DrawStaticText.
constexpr DWORD kButtonTypeMask = 0x000F;
constexpr DWORD kStaticTypeMask = 0x001F;
constexpr int kMaxProgressValue = 0xFFFF;

// A push button whose text can wrap over several lines (BS_MULTILINE), always centred.
class ButtonWidget : public QPushButton {
 public:
  ButtonWidget(QWidget* parent, bool multiLine) : QPushButton(parent), multiLine_(multiLine) {}

 protected:
  // Lets the style draw the button with an empty label, then draws the label itself, because the
  // style's own label drawing would not wrap. The text has to be copied out of the option before
  // it is cleared.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    QString label = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // TextShowMnemonic turns "&Open" into an underlined O instead of showing the ampersand.
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (multiLine_) flags |= Qt::TextWordWrap;
    painter.setPen(option.palette.color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                        QPalette::ButtonText));
    painter.drawText(area, flags, label);
  }

 private:
  bool multiLine_;
};

// A group box as the platform draws it: an etched frame whose top line runs through the
// middle of the title. It takes no input.
class GroupBoxWidget : public QWidget {
 public:
  GroupBoxWidget(QWidget* parent, const QString& title) : QWidget(parent), title_(title) {
    // Mouse events pass through to whatever lies beneath, so a box laid over other controls does
    // not swallow their clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  void SetTitle(const QString& title) {
    title_ = title;
    update();
  }

 protected:
  // Draws a dark and a white rectangle one pixel apart for the etched look. For a 100 by 50 widget
  // and a font height of 16, the dark lines span x 0 to 98 and y 8 to 48, the white ones x 1 to 99
  // and y 9 to 49, so the pair ends on the last pixel.
  void paintEvent(QPaintEvent*) override {
    constexpr int kTitleIndent = 8;
    constexpr int kTitlePadding = 2;
    QPainter painter(this);
    QFontMetrics metrics(font());
    QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(ToQColor(kShadowColor));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (title_.isEmpty()) return;
    QRect text(kTitleIndent, 0, metrics.horizontalAdvance(title_) + 2 * kTitlePadding,
               metrics.height());
    // Erases the stretch of the top line behind the title, so it must come after the frame and
    // before the text.
    painter.fillRect(text, ToQColor(kFaceColor));
    painter.setPen(isEnabled() ? QColor(Qt::black) : ToQColor(kGrayTextColor));
    painter.drawText(text, Qt::AlignCenter | Qt::TextShowMnemonic, title_);
  }

 private:
  QString title_;
};

// Refuses typing that would make the text longer than the limit. Text set by the program
// does not pass through a validator, so it is never cut.
class LimitValidator : public QValidator {
 public:
  explicit LimitValidator(QObject* parent) : QValidator(parent) {}
  void SetLimit(int limit) { limit_ = limit; }
  // Invalid makes the field reject the keystroke. With a limit of 5, a fifth character is accepted
  // and a sixth is refused. The length counts QString's UTF-16 units, not bytes.
  State validate(QString& input, int&) const override {
    return input.size() <= limit_ ? Acceptable : Invalid;
  }

 private:
  int limit_ = kDefaultTextLimit;
};

QColor FaceColor() {
  return ToQColor(kFaceColor);
}

// A read-only field lies on the face colour; a disabled one too, with its text in grey, so
// that it stays readable (the paths while a job runs).
void ShowReadOnly(QLineEdit& edit, bool readOnly) {
  edit.setReadOnly(readOnly);
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Base, readOnly ? FaceColor() : QColor(Qt::white));
  // The call above sets the colour for all palette groups, so the disabled colours must be set
  // after it or they would be overwritten.
  palette.setColor(QPalette::Disabled, QPalette::Base, FaceColor());
  palette.setColor(QPalette::Disabled, QPalette::Text, ToQColor(kGrayTextColor));
  edit.setPalette(palette);
}

// Gives null when the handle is unknown, when the window has no widget, or when the widget is of
// another type, so callers need just one check.
template <typename Widget>
Widget* ControlOf(HWND handle) {
  Window* window = Find(handle);
  return window != nullptr ? dynamic_cast<Widget*>(window->control.data()) : nullptr;
}

}  // namespace

bool IsPushButton(const Window& window) {
  return window.kind == Kind::Button;
}

// Reads the host, style, text and progress values from the record, so these must be set
// beforehand. Kinds without a case here keep their control as it was.
void CreateControlWidget(Window& window) {
  HostWidget* host = window.host;
  HWND handle = window.handle;
  switch (window.kind) {
    case Kind::Button: {
      auto* button = new ButtonWidget(host, (window.style & BS_MULTILINE) != 0);
      PinLook(button);
      button->setText(FromText(window.text));
      // Otherwise Qt could make whichever button has the focus the default one in a dialog; here
      // only the style decides.
      button->setAutoDefault(false);
      button->setDefault((window.style & kButtonTypeMask) == BS_DEFPUSHBUTTON);
      // Captures the handle rather than the Window reference, as the record may be gone by the
      // time of a click; Find then gives null and the click is dropped.
      QObject::connect(button, &QPushButton::clicked, button, [handle] {
        Window* clicked = Find(handle);
        if (clicked == nullptr) return;
        // Posted rather than handled on the spot, so the parent's code runs after Qt has finished
        // with the click. The low word carries the control's id and the high word the
        // notification.
        Post(clicked->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(clicked->id), BN_CLICKED),
             reinterpret_cast<LPARAM>(handle));
      });
      window.control = button;
      break;
    }
    case Kind::GroupBox: {
      window.control = new GroupBoxWidget(host, FromText(window.text));
      PinLook(window.control);
      break;
    }
    case Kind::Edit: {
      auto* edit = new QLineEdit(host);
      PinLook(edit);
      edit->setFrame(false);
      // The validator starts with kDefaultTextLimit; EM_LIMITTEXT changes it later. The edit field
      // is its parent and deletes it.
      auto* validator = new LimitValidator(edit);
      edit->setValidator(validator);
      edit->setText(FromText(window.text));
      ShowReadOnly(*edit, window.readOnly);
      // Connected after the initial setText, so filling the field does not write the text back.
      // From here on each change, typed or set, updates the record.
      QObject::connect(edit, &QLineEdit::textChanged, edit, [handle](const QString& text) {
        if (Window* changed = Find(handle)) changed->text = ToText(text);
      });
      window.control = edit;
      break;
    }
    case Kind::Progress: {
      auto* bar = new QProgressBar(host);
      PinLook(bar);
      bar->setTextVisible(false);
      // The range has to come first, because QProgressBar ignores a value outside its current
      // range.
      bar->setRange(window.progressLower, window.progressUpper);
      bar->setValue(window.progressPosition);
      window.control = bar;
      break;
    }
    default:
      break;
  }
}

void SetStaticIcon(Window& window, HICON icon) {
  window.icon = icon;
  if (icon == nullptr) return;
  // An icon static takes the icon's size.
  QImage image = IconImage(icon);
  Insets insets = FrameOf(window);
  // The window grows by its frame so that the icon fills the inside: a 32-pixel icon with insets
  // of 1 on each side needs 34. SWP_NOMOVE makes the two zeros for the position irrelevant.
  SetWindowPos(window.handle, nullptr, 0, 0, image.width() + insets.left + insets.right,
               image.height() + insets.top + insets.bottom, SWP_NOZORDER | SWP_NOMOVE);
  InvalidateRect(window.handle, nullptr, TRUE);
}

// Serves push buttons and group boxes alike. The default procedure handles WM_SETTEXT first, then
// the record's text goes to whichever widget the window has; all other messages take the default
// path.
LRESULT ButtonProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETTEXT) {
    LRESULT result = DefWindowProcA(handle, message, wParam, lParam);
    Window* window = Find(handle);
    if (window == nullptr) return result;
    if (auto* button = dynamic_cast<QPushButton*>(window->control.data())) {
      button->setText(FromText(window->text));
    } else if (auto* group = dynamic_cast<GroupBoxWidget*>(window->control.data())) {
      group->SetTitle(FromText(window->text));
    }
    return result;
  }
  return DefWindowProcA(handle, message, wParam, lParam);
}

// Handles the messages that must reach the line edit; a window without one gets the default
// treatment.
LRESULT EditProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  QLineEdit* edit = ControlOf<QLineEdit>(handle);
  Window* window = Find(handle);
  if (edit == nullptr || window == nullptr) return DefWindowProcA(handle, message, wParam, lParam);
  switch (message) {
    case WM_SETTEXT:
      DefWindowProcA(handle, message, wParam, lParam);
      // Setting the text fires textChanged, whose handler copies it back into the record.
      edit->setText(FromText(window->text));
      return TRUE;
    case WM_GETTEXT:
      // Answers from the widget, which holds what the user sees. The buffer size is capped at
      // INT_MAX before the cast, so a huge value cannot turn negative.
      return CopyText(ToText(edit->text()), reinterpret_cast<LPSTR>(lParam),
                      static_cast<int>(std::min<WPARAM>(wParam, INT_MAX)));
    case EM_SETREADONLY:
      window->readOnly = wParam != 0;
      ShowReadOnly(*edit, window->readOnly);
      return TRUE;
    case EM_LIMITTEXT: {
      // Zero asks for the default limit, not for an empty field. Text already in the field is not
      // cut.
      window->textLimit =
          wParam == 0 ? kDefaultTextLimit : static_cast<int>(std::min<WPARAM>(wParam, INT_MAX));
      if (auto* validator =
              dynamic_cast<LimitValidator*>(const_cast<QValidator*>(edit->validator()))) {
        validator->SetLimit(window->textLimit);
      }
      return 0;
    }
    default:
      return DefWindowProcA(handle, message, wParam, lParam);
  }
}

// Statics are painted here by hand, since no Qt widget would repaint them.
LRESULT StaticProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(handle, &paint);
      Window* window = Find(handle);
      QImage* image = ImageOf(dc);
      if (window != nullptr && image != nullptr && !image->isNull()) {
        QPainter painter(image);
        painter.setClipRect(ClipOf(dc));
        // The static's type is a number in the low bits of the style, so it is masked and compared
        // as a whole.
        if ((window->style & kStaticTypeMask) == SS_ICON) {
          if (window->icon != nullptr) painter.drawImage(0, 0, IconImage(window->icon));
        } else {
          // The host draws the text over the image, at the screen's resolution.
          window->paintsText = true;
        }
      }
      // Runs even when nothing was drawn, because each BeginPaint needs its EndPaint.
      EndPaint(handle, &paint);
      return 0;
    }
    case WM_SETTEXT: {
      LRESULT result = DefWindowProcA(handle, message, wParam, lParam);
      // With no widget to notice the new text, the window must be asked to repaint, background
      // included.
      InvalidateRect(handle, nullptr, TRUE);
      return result;
    }
    default:
      return DefWindowProcA(handle, message, wParam, lParam);
  }
}

// Wraps the text to the area unless the style is SS_LEFTNOWORDWRAP, and cuts what does not fit.
// The save and restore keep the clip, font and pen from leaking into the caller's painter.
void DrawStaticText(QPainter& painter, const Window& window, const QRect& area) {
  if (window.text.empty()) return;
  painter.save();
  painter.setClipRect(area);
  painter.setFont(DialogFont());
  painter.setPen(Qt::black);
  int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
  if ((window.style & kStaticTypeMask) != SS_LEFTNOWORDWRAP) flags |= Qt::TextWordWrap;
  painter.drawText(area, flags, FromText(window.text));
  painter.restore();
}

LRESULT ProgressProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  QProgressBar* bar = ControlOf<QProgressBar>(handle);
  if (window == nullptr || bar == nullptr) return DefWindowProcA(handle, message, wParam, lParam);
  switch (message) {
    case PBM_SETRANGE: {
      // Packs the old limits before they are overwritten, lower in the low word and upper in the
      // high word.
      LRESULT previous = MAKELPARAM(static_cast<WORD>(window->progressLower),
                                    static_cast<WORD>(window->progressUpper));
      window->progressLower = LOWORD(static_cast<UINT_PTR>(lParam));
      // An upper limit below the lower one is raised to it: 50 and 10 give the range 50 to 50.
      // This keeps the clamp below valid, since std::clamp requires its limits in order.
      window->progressUpper =
          std::max<int>(window->progressLower, HIWORD(static_cast<UINT_PTR>(lParam)));
      // A position outside the new range moves to the nearest end: 80 becomes 50 when the range
      // shrinks to 0 to 50.
      window->progressPosition =
          std::clamp(window->progressPosition, window->progressLower, window->progressUpper);
      bar->setRange(window->progressLower, window->progressUpper);
      bar->setValue(window->progressPosition);
      return previous;
    }
    case PBM_SETPOS: {
      LRESULT previous = window->progressPosition;
      // Read as signed, so that -5 passed through the unsigned wParam clamps to the lower limit
      // instead of looking like a huge value and filling the bar.
      auto wanted = static_cast<long long>(static_cast<intptr_t>(wParam));
      wanted = std::clamp<long long>(wanted, window->progressLower, window->progressUpper);
      window->progressPosition = static_cast<int>(std::min<long long>(wanted, kMaxProgressValue));
      bar->setValue(window->progressPosition);
      return previous;
    }
    default:
      return DefWindowProcA(handle, message, wParam, lParam);
  }
}

}  // namespace tono::platform::detail
