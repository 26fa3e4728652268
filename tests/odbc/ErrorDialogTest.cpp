// The error dialog on Qt's offscreen platform.
#include <gtest/gtest.h>
#include <sql.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <quorvel/framework/Application.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/widgets/ErrorDialogHooks.h>
#include <quorvel/odbc/widgets/TOEErrorDialog.h>

using namespace quorvel;

namespace {

// Hooks that stand in as the application's own: a fixed title, and each error handed to them
// recorded as "headline|what" or "exception|what", so tests can see when the installed dialog
// passes an error on.
class TitleHooks : public TApplicationHooks {
 public:
  std::string Title() override { return "Popravek datumov"; }
  void ShowErrorDialog(const std::exception& e, const std::string& headline) override {
    received.push_back(headline + "|" + e.what());
  }
  void ShowException(const std::exception& e) override { received.push_back(std::string("exception|") + e.what()); }
  std::vector<std::string> received;
};

class ErrorDialog : public ::testing::Test {
 protected:
  // Widgets need a QApplication. The offscreen platform is chosen only when none is set already,
  // and argc and argv are static because QApplication keeps referring to them for its whole life.
  // The application is created once per process and reused by later suites.
  static void SetUpTestSuite() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "error_dialog_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) app = new QApplication(argc, argv);
  }
  void SetUp() override { SetApplication(&hooks); }
  void TearDown() override {
    // Uninstalled before the hooks are cleared, since uninstalling puts the wrapped hooks back as
    // the application.
    UninstallErrorDialog();
    SetApplication(nullptr);
  }

  // Each record has a distinct state, native error and message, so every page of the dialog can be
  // told apart.
  static EODBC ThreeRecords() {
    return EODBC(nullptr, SQL_ERROR,
                 {{"08S01", 20009, "first message"},
                  {"42S02", 208, "second message"},
                  {"01000", 0, "third message"}});
  }

  struct Shown {
    QString memo, state, native;
    bool prev, next;
  };
  static Shown Read(TOEErrorDialog& d) {
    return {d.Memo1->toPlainText(), d.Edit1->text(), d.Edit2->text(), d.Button3->isEnabled(),
            d.Button4->isEnabled()};
  }

  static QApplication* app;
  TitleHooks hooks;
};
QApplication* ErrorDialog::app = nullptr;

}  // namespace

// Every widget sits at a fixed rectangle, and each label's text must fit its width in its own
// font.
TEST_F(ErrorDialog, DesignLayoutAndTexts) {
  TOEErrorDialog d;
  EXPECT_EQ(d.windowTitle(), "Error");
  struct Place {
    QWidget* w;
    QRect rect;
    const char* text;
  };
  const Place places[] = {
      {d.Image1, {12, 12, 32, 32}, nullptr},       {d.Label1, {56, 12, 225, 41}, nullptr},
      {d.Button1, {108, 56, 75, 25}, "OK"},        {d.Button2, {212, 56, 75, 25}, "Details >>"},
      {d.Bevel1, {4, 88, 281, 2}, nullptr},        {d.Memo1, {8, 100, 277, 81}, nullptr},
      {d.Label2, {8, 192, 65, 13}, "ODBC Error"},  {d.Edit1, {80, 188, 61, 21}, nullptr},
      {d.Label3, {144, 192, 73, 13}, "Database Error"}, {d.Edit2, {224, 188, 61, 21}, nullptr},
      {d.Button3, {108, 216, 75, 25}, "Prev"},     {d.Button4, {212, 216, 75, 25}, "Next"},
  };
  for (const Place& p : places) {
    EXPECT_EQ(p.w->geometry(), p.rect) << p.w->objectName().toStdString();
    if (!p.text) continue;
    if (auto* b = qobject_cast<QPushButton*>(p.w)) {
      EXPECT_EQ(b->text(), p.text);
    }
    if (auto* l = qobject_cast<QLabel*>(p.w)) {
      EXPECT_EQ(l->text(), p.text);
      EXPECT_LE(QFontMetrics(l->font()).horizontalAdvance(l->text()), l->width()) << p.text;
    }
  }
  EXPECT_TRUE(d.Button1->isDefault());
  EXPECT_TRUE(d.Label1->wordWrap());
  EXPECT_TRUE(d.Memo1->isReadOnly());
  EXPECT_TRUE(d.Edit1->isReadOnly());
  EXPECT_TRUE(d.Edit2->isReadOnly());
  EXPECT_TRUE(d.Label2->alignment() & Qt::AlignRight);
  EXPECT_TRUE(d.Label3->alignment() & Qt::AlignRight);
  EXPECT_FALSE(d.Image1->pixmap().isNull());
  // Tab order: OK, Details, memo, the two edits, Prev, Next.
  const std::vector<QWidget*> order = {d.Button1, d.Button2, d.Memo1, d.Edit1,
                                       d.Edit2,   d.Button3, d.Button4};
  std::vector<QWidget*> chain;
  QWidget* w = d.Button1;
  // Walks the focus chain from OK, keeping each listed widget on its first visit and skipping all
  // others; the 100-step limit ends the walk if the chain never reaches them all.
  for (int step = 0; step < 100 && chain.size() < order.size(); ++step, w = w->nextInFocusChain())
    if (std::find(order.begin(), order.end(), w) != order.end() &&
        std::find(chain.begin(), chain.end(), w) == chain.end())
      chain.push_back(w);
  EXPECT_EQ(chain, order);
}

TEST_F(ErrorDialog, PagesThroughThreeRecords) {
  EODBC e = ThreeRecords();
  TOEErrorDialog d;
  d.SetErrorText("Cannot connect Database to database.");
  d.SetErrorObject(e);
  d.show();

  // The title is "Database Error: " followed by the title from the hooks.
  EXPECT_EQ(d.windowTitle(), "Database Error: Popravek datumov");
  EXPECT_EQ(d.Label1->text(), "Cannot connect Database to database.");
  // Collapsed: only the symbol, the headline and the upper buttons.
  EXPECT_FALSE(d.DetailsShown());
  // 86 leaves room just below OK and Details, which end at 56 + 25 = 81; the expanded 245 reaches
  // below Prev and Next, which end at 216 + 25 = 241.
  EXPECT_EQ(d.height(), 86);
  EXPECT_EQ(d.width(), 291);
  EXPECT_FALSE(d.Memo1->isVisible());
  EXPECT_TRUE(d.Button2->isVisible());

  d.Button2->click();
  EXPECT_TRUE(d.DetailsShown());
  EXPECT_EQ(d.height(), 245);
  EXPECT_EQ(d.Button2->text(), "Details <<");
  EXPECT_TRUE(d.Memo1->isVisible());

  auto expect = [&](const char* memo, const char* state, const char* native, bool prev, bool next) {
    Shown s = Read(d);
    EXPECT_EQ(s.memo, memo);
    EXPECT_EQ(s.state, state);
    EXPECT_EQ(s.native, native);
    EXPECT_EQ(s.prev, prev) << memo;
    EXPECT_EQ(s.next, next) << memo;
  };
  expect("first message", "08S01", "20009", false, true);
  d.Button4->click();
  expect("second message", "42S02", "208", true, true);
  d.Button4->click();
  expect("third message", "01000", "0", true, true);
  // Unlike the EODBC cursor, the dialog does not step past the last record: the page stays, only
  // Next is disabled, and a single Prev then returns to the second record.
  d.Button4->click();  // no further record: display unchanged, Next disabled
  expect("third message", "01000", "0", true, false);
  d.Button3->click();
  expect("second message", "42S02", "208", true, true);
  d.Button3->click();
  expect("first message", "08S01", "20009", true, true);
  d.Button3->click();  // before the first: unchanged, Prev disabled
  expect("first message", "08S01", "20009", false, true);
  d.Button4->click();
  expect("second message", "42S02", "208", true, true);

  d.Button2->click();
  EXPECT_EQ(d.height(), 86);
  EXPECT_EQ(d.Button2->text(), "Details >>");
  // The dialog pages over its own copy of the records, so the caller's cursor stays at 0.
  EXPECT_EQ(e.ErrorIndex(), 0);  // the caller's error is not moved
  d.Button1->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
}

// Hiding and showing again resets the view to collapsed at the first record, with Prev disabled.
TEST_F(ErrorDialog, ReopensCollapsedAtTheFirstRecord) {
  TOEErrorDialog d;
  d.SetErrorObject(ThreeRecords());
  d.show();
  d.Button2->click();
  d.Button4->click();
  d.hide();
  d.show();
  EXPECT_FALSE(d.DetailsShown());
  EXPECT_EQ(d.Memo1->toPlainText(), "first message");
  EXPECT_FALSE(d.Button3->isEnabled());
}

// The headline is taken as Windows-1250 and the records as UTF-8, so each is converted differently
// before both are compared as UTF-8 text.
TEST_F(ErrorDialog, TextsInEitherEncoding) {
  TOEErrorDialog d;
  // "Napaka: Šola" in Windows-1250, and the driver's UTF-8 "Žaba".
  d.SetErrorText("Napaka: \x8Aola");
  d.SetErrorObject(EODBC(nullptr, SQL_ERROR, {{"HY000", 7, "\xC5\xBD" "aba"}}));
  d.show();
  EXPECT_EQ(d.Label1->text(), QString::fromUtf8("Napaka: \xC5\xA0ola"));
  EXPECT_EQ(d.Memo1->toPlainText(), QString::fromUtf8("\xC5\xBD" "aba"));
}

TEST_F(ErrorDialog, InstalledIntoTheApplicationHooks) {
  // InstallErrorDialog wraps the current hooks, returns the same object when called again, and
  // forwards Title to the wrapped hooks.
  TErrorDialogHooks& installed = InstallErrorDialog();
  EXPECT_EQ(&Application(), &installed);
  EXPECT_EQ(&InstallErrorDialog(), &installed);  // once
  EXPECT_EQ(Application().Title(), "Popravek datumov");

  // Nobody can answer a modal window offscreen: the inner hooks get the error.
  EODBC e = ThreeRecords();
  // Without AlwaysShow the dialog is not shown, and the wrapped hooks get the headline with the
  // first record's message as what().
  Application().ShowErrorDialog(e, "Cannot connect Database to database.");
  ASSERT_EQ(hooks.received.size(), 1u);
  EXPECT_EQ(hooks.received[0], "Cannot connect Database to database.|first message");

  // Shown modally when asked to; the timer plays the user.
  installed.AlwaysShow = true;
  std::vector<std::string> seen;
  // ShowErrorDialog blocks in the modal loop, so this zero-delay timer runs inside it: it finds
  // the dialog as the active modal widget, pages once and presses OK, which ends the loop.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<TOEErrorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen.push_back(d->Label1->text().toStdString());
    seen.push_back(d->Memo1->toPlainText().toStdString());
    d->Button4->click();
    seen.push_back(d->Memo1->toPlainText().toStdString());
    d->Button1->click();
  });
  Application().ShowErrorDialog(e, "Cannot connect Database to database.");
  EXPECT_EQ(seen, (std::vector<std::string>{"Cannot connect Database to database.", "first message",
                                            "second message"}));
  // Still one entry: the modal path did not also pass the error on.
  EXPECT_EQ(hooks.received.size(), 1u);

  // Anything but an EODBC goes on to the inner hooks.
  Application().ShowErrorDialog(std::runtime_error("plain"), "Headline");
  EXPECT_EQ(hooks.received.back(), "Headline|plain");

  UninstallErrorDialog();
  EXPECT_EQ(&Application(), &hooks);
}
