/*
 * Implements the modal ODBC error dialog, whose widgets are placed at fixed pixel positions. The
 * constructor builds every widget at full height. FormShow runs on the first show: it sets the
 * texts, collapses the details, and moves the error object to its first record. The Details button
 * switches between HideDetails and ShowDetails by resizing the dialog. Prev and Next step the
 * error object and refill the memo and code fields through ShowCurrentError.
 */
#include <quorvel/odbc/widgets/TOEErrorDialog.h>

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStringDecoder>

#include <quorvel/framework/Application.h>
#include <quorvel/framework/Trace.h>
#include "platform/CodePage.h"

namespace quorvel {

namespace {
constexpr int kClientWidth = 291;

// Library texts are bytes: UTF-8 when they are valid UTF-8 (drivers answer so), else the
// Windows-1250 text of the tool.
QString ToQt(const std::string& bytes) {
  // A stateless decoder with hasError tells valid UTF-8 apart from other bytes. Anything that is
  // not valid is converted from code page 1250 instead.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return QString::fromStdString(selvar::platform::ToUtf8(bytes, 1250));
}

// Draws the icon at run time as a red circle with a white cross.
QPixmap ErrorSymbol() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(128, 0, 0), 1));
  p.setBrush(QColor(220, 0, 0));
  p.drawEllipse(QRectF(1, 1, 30, 30));
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 10), QPointF(22, 22));
  p.drawLine(QPointF(22, 10), QPointF(10, 22));
  return pixmap;
}

// Fixed-size labels: a font wider than the design's gets smaller until the text fits.
void FitText(QLabel* label) {
  QFont f = label->font();
  // Shrinks the font one pixel at a time, down to 8, until the text fits. This relies on the
  // pixel-size font the dialog sets; a font set in points has a pixelSize of -1, so the loop would
  // not run.
  while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width())
    f.setPixelSize(f.pixelSize() - 1);
  label->setFont(f);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QRect place) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(place);
  // With auto-default off, only Button1 acts as the default, so Enter means OK.
  b->setAutoDefault(false);
  return b;
}
}  // namespace

TOEErrorDialog::TOEErrorDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  Trace("TOEErrorDialog.Create");
  setObjectName("OEErrorDialog");
  setWindowTitle("Error");
  setModal(true);
  // Starts at full height; FormShow collapses the dialog before it is seen.
  setFixedSize(kClientWidth, 244);
  // The layout is in pixels for an 8-point font at 96 dpi; keep the texts inside it.
  QFont small = font();
  small.setPixelSize(11);
  setFont(small);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(12, 12, 32, 32);
  Image1->setPixmap(ErrorSymbol());

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(56, 12, 225, 41);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Button1 = MakeButton(this, "Button1", "OK", QRect(108, 56, 75, 25));
  Button1->setDefault(true);
  Button2 = MakeButton(this, "Button2", "Details >>", QRect(212, 56, 75, 25));

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setGeometry(4, 88, 281, 2);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(8, 100, 277, 81);
  Memo1->setReadOnly(true);

  Label2 = new QLabel("ODBC Error", this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 192, 65, 13);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(80, 188, 61, 21);
  Edit1->setReadOnly(true);

  Label3 = new QLabel("Database Error", this);
  Label3->setObjectName("Label3");
  Label3->setGeometry(144, 192, 73, 13);
  Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Edit2->setGeometry(224, 188, 61, 21);
  Edit2->setReadOnly(true);

  // Placed after setGeometry, because FitText measures against the label's width.
  FitText(Label2);
  FitText(Label3);

  Button3 = MakeButton(this, "Button3", "Prev", QRect(108, 216, 75, 25));
  Button4 = MakeButton(this, "Button4", "Next", QRect(212, 216, 75, 25));

  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Memo1);
  setTabOrder(Memo1, Edit1);
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Button3);
  setTabOrder(Button3, Button4);
  // Lets Tab leave the memo instead of typing a tab character.
  Memo1->setTabChangesFocus(true);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
}

TOEErrorDialog::~TOEErrorDialog() = default;

void TOEErrorDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows, such as those from the window system, are skipped, so the error position
  // and details are not reset again.
  if (!event->spontaneous()) FormShow();
}

void TOEErrorDialog::FormShow() {
  Trace("TOEErrorDialog.FormShow");
  setWindowTitle("Database Error: " + ToQt(Application().Title()));
  Label1->setText(ToQt(errorText_));
  HideDetails();
  if (errorObject_) {
    // Starts from the first record, whatever position the error object had before.
    errorObject_->FirstError();
    ShowCurrentError();
  }
  // Next is enabled even when there is only one error. Clicking it then finds no next record and
  // disables it.
  Button3->setEnabled(false);
  Button4->setEnabled(true);
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // Centres the dialog on the screen's available area at the collapsed size.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void TOEErrorDialog::HideDetails() {
  Trace("TOEErrorDialog.HideDetails");
  // 88 - 2 = 86 pixels, which keeps the label and the first two buttons and cuts off everything
  // from the bevel down.
  const int height = Bevel1->geometry().top() - 2;
  for (QWidget* w : {static_cast<QWidget*>(Bevel1), static_cast<QWidget*>(Memo1),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Edit1),
                     static_cast<QWidget*>(Label3), static_cast<QWidget*>(Edit2),
                     static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4)})
    w->setVisible(false);
  setFixedSize(kClientWidth, height);
  details_ = false;
  Button2->setText("Details >>");
}

void TOEErrorDialog::ShowDetails() {
  Trace("TOEErrorDialog.ShowDetails");
  // bottom() is 216 + 25 - 1 = 240, so the expanded height is 245, a 4-pixel margin below Next.
  const int height = Button4->geometry().bottom() + 1 + 4;
  setFixedSize(kClientWidth, height);
  for (QWidget* w : {static_cast<QWidget*>(Bevel1), static_cast<QWidget*>(Memo1),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Edit1),
                     static_cast<QWidget*>(Label3), static_cast<QWidget*>(Edit2),
                     static_cast<QWidget*>(Button3), static_cast<QWidget*>(Button4)})
    w->setVisible(true);
  details_ = true;
  Button2->setText("Details <<");
}

void TOEErrorDialog::ShowCurrentError() {
  Trace("TOEErrorDialog.ShowCurrentError");
  if (!errorObject_) return;
  Memo1->setPlainText(ToQt(errorObject_->ErrorMsg()));
  Edit1->setText(ToQt(errorObject_->SqlState()));
  Edit2->setText(QString::number(errorObject_->NativeError()));
}

void TOEErrorDialog::Button1Click() {
  Trace("TOEErrorDialog.Button1Click");
  accept();
}

void TOEErrorDialog::Button2Click() {
  Trace("TOEErrorDialog.Button2Click");
  if (details_)
    HideDetails();
  else
    ShowDetails();
}

void TOEErrorDialog::Button3Click() {
  Trace("TOEErrorDialog.Button3Click");
  // Both buttons are enabled first; only the one that reaches the end is disabled again below.
  Button3->setEnabled(true);
  Button4->setEnabled(true);
  if (!errorObject_) return;
  if (errorObject_->PriorError()) {
    ShowCurrentError();
  } else {
    // When there is no earlier record, the fields stay as they are, NextError is called on the
    // error object, and Prev is disabled.
    errorObject_->NextError();
    Button3->setEnabled(false);
  }
}

void TOEErrorDialog::Button4Click() {
  Trace("TOEErrorDialog.Button4Click");
  Button3->setEnabled(true);
  Button4->setEnabled(true);
  if (!errorObject_) return;
  if (errorObject_->NextError()) {
    ShowCurrentError();
  } else {
    // This mirrors Button3Click: when there is no later record, PriorError is called and Next is
    // disabled.
    errorObject_->PriorError();
    Button4->setEnabled(false);
  }
}

void ShowOEErrorDialog(const EODBC& e, const std::string& text) {
  Trace("ShowErrorDialog");
  // The dialog lives on the stack without a parent. exec blocks until it is closed.
  TOEErrorDialog dialog;
  dialog.SetErrorText(text);
  // Both setters must run before exec, because FormShow reads the text and error object when the
  // dialog is shown.
  dialog.SetErrorObject(e);
  dialog.exec();
}

}  // namespace quorvel
