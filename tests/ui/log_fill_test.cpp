// A log file shown in pieces from the event loop ends up as the whole file,
// as if it had been set in one go, and gives the loop back between pieces.

#include "support/qt_app.h"
#include "support/temp_data_folder.h"
#include "ui/pages/log_fill.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using qdeck::LogFill;
constexpr size_t kPiece = LogFill::kPieceBytes;

std::string lines_of(size_t bytes, const char* end)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "line " + std::to_string(i) + end;
    return text;
}

// What the memo shows for `text` set whole.
QString shown_whole(const std::string& text)
{
    QPlainTextEdit memo;
    memo.setPlainText(QString::fromLatin1(text.data(), qsizetype(text.size())));
    return memo.toPlainText();
}

class LogFillTest : public ::testing::Test {
protected:
    std::string write(const std::string& text)
    {
        const std::string path = home.file("site.log");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
    testsupport::TempDataFolder home;
    // The application stands before the memo, which is made with the fixture.
    QApplication& app = testsupport::qt_app();
    QPlainTextEdit memo;
    LogFill fill{memo};
};

struct Case {
    const char* name;
    std::string text;
};

TEST_F(LogFillTest, TheWholeFileShowsAsIfSetInOneGo)
{
    std::string crlf_on_the_cut(kPiece - 1, 'a');
    crlf_on_the_cut += "\r\nnext line\r\n";
    std::string latin1 = lines_of(kPiece + 10, "\n");
    latin1 += "caf\xE9 \xB0"
              "C\n";
    const Case cases[] = {
        {"empty", ""},
        {"one line, no end", "one line"},
        {"lines past three pieces", lines_of(3 * kPiece + 17, "\n")},
        {"CR LF lines past a piece", lines_of(kPiece + 5, "\r\n")},
        {"a CR LF split by the piece's end", crlf_on_the_cut},
        {"one line longer than two pieces", std::string(2 * kPiece + 3, 'x')},
        {"exactly one piece", std::string(kPiece - 1, 'y') + "\n"},
        {"Latin-1 bytes", latin1},
    };
    for (const Case& c : cases) {
        fill.start(write(c.text));
        fill.finish();
        EXPECT_FALSE(fill.filling()) << c.name;
        EXPECT_EQ(memo.toPlainText(), shown_whole(c.text)) << c.name;
    }
}

TEST_F(LogFillTest, ALargeFileFillsFromTheEventLoopAndAnAbsentOneLeavesTheMemoEmpty)
{
    const std::string text = lines_of(4 * kPiece, "\n");
    fill.start(write(text));
    // The call came back with the first piece shown and the rest to come.
    EXPECT_TRUE(fill.filling());
    const qsizetype first = memo.toPlainText().size();
    EXPECT_GT(first, 0);
    EXPECT_LE(size_t(first), kPiece);
    for (int turn = 0; fill.filling() && turn < 100; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(fill.filling());
    EXPECT_EQ(memo.toPlainText(), shown_whole(text));

    // Started again on a file that is not there, mid-fill of another.
    fill.start(write(text));
    fill.start(home.file("absent.log"));
    EXPECT_FALSE(fill.filling());
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo.toPlainText().isEmpty());
}

TEST_F(LogFillTest, StopLeavesWhatIsShownAndTheLoopAddsNothingAfter)
{
    fill.start(write(lines_of(3 * kPiece, "\n")));
    fill.stop();
    const QString shown = memo.toPlainText();
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(memo.toPlainText(), shown);
    EXPECT_FALSE(fill.filling());
}

} // namespace
