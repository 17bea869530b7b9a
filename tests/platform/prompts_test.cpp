/*
 * Tests the user prompt layer from both sides: the helpers that turn "name|pattern" filter pairs
 * into Qt's filter text, pick the safe answer for a button set and choose a box's icon; the
 * scripted FakePrompts; and QtPrompts itself. A FakePrompts becomes platform::prompts() while it
 * lives and puts the previous one back when destroyed, so ask_yes_no, ask_ok_cancel and the file
 * dialogs all reach it. It answers scripted calls in order and records every call. An unscripted
 * or mismatched call, or an unused entry, fails the test non-fatally, and the call gets the safe
 * answer. Tests that build widgets call testsupport::qt_app() first.
 */
#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "support/fake_prompts.h"
#include "support/qt_app.h"
#include "support/temp_data_folder.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMainWindow>

#include <algorithm>
#include <fstream>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using platform::PromptAnswer;
using platform::PromptButtons;
using testsupport::FakePrompts;

// A pair is a name and its patterns split by '|'. Patterns split by ';' become space separated
// inside the parentheses, and pairs are joined by ";;". A name with no pattern after it is
// dropped, whether it stands alone ("Dangling" gives empty) or follows a full pair.
TEST(DialogFilter, ConvertsPairsToQtForm)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"WAV Audio Files|*.wav", "WAV Audio Files (*.wav)"},
        {"Text File|*.txt|Any File|*.*", "Text File (*.txt);;Any File (*.*)"},
        {"QuorDECK Firmware Files|*.bin;*.mot", "QuorDECK Firmware Files (*.bin *.mot)"},
        {"", ""},
        {"Dangling", ""},
        {"S-Records|*.mot|Dangling", "S-Records (*.mot)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::dialog_filter_to_qt(c.in), c.out) << c.in;
}

// The safe answer is cancel where cancel is offered, else no, else ok. So yes_no gives no, but
// yes_no_cancel gives cancel.
TEST(PromptButtons, SafeAnswerPrefersCancelThenNo)
{
    EXPECT_EQ(platform::safe_answer(PromptButtons::ok), PromptAnswer::ok);
    EXPECT_EQ(platform::safe_answer(PromptButtons::ok_cancel), PromptAnswer::cancel);
    EXPECT_EQ(platform::safe_answer(PromptButtons::yes_no), PromptAnswer::no);
    EXPECT_EQ(platform::safe_answer(PromptButtons::yes_no_cancel), PromptAnswer::cancel);
    // offers() tells whether a button set includes an answer; ok_cancel has no yes.
    EXPECT_FALSE(platform::offers(PromptButtons::ok_cancel, PromptAnswer::yes));
    EXPECT_TRUE(platform::offers(PromptButtons::yes_no_cancel, PromptAnswer::no));
}

TEST(FakePrompts, AnswersScriptedCallsInOrderAndRecordsThem)
{
    // The file has to exist on disk, since the fake refuses to let an open dialog return a missing
    // file.
    testsupport::TempDataFolder home;
    const std::string wav = home.file("a.wav");
    std::ofstream(wav) << "RIFF";
    FakePrompts fake;
    // Each expect_ call queues one answer. It is checked against the next call's kind and, where
    // given, its title and a part of its text: "now?" matches the text "Upload now?". The third
    // entry gives no title and still matches the "Warning" box.
    fake.expect_message(PromptAnswer::yes, "Question", "now?")
        .expect_open_file(wav, "Alert Audio File")
        .expect_message(PromptAnswer::cancel)
        .expect_save_file("");

    // ask_yes_no asks with yes_no buttons, as calls()[0] shows, and turns the scripted yes into
    // true.
    EXPECT_TRUE(platform::ask_yes_no("Question", "Upload now?"));
    // The request holds title, filter, folder and a fourth field left empty here; the folder "/x"
    // is what calls()[1] records.
    EXPECT_EQ(platform::prompts().open_file({"Alert Audio File", "WAV Audio Files|*.wav", "/x", ""}), wav);
    // The scripted cancel makes ask_ok_cancel return false.
    EXPECT_FALSE(platform::ask_ok_cancel("Warning", "Continue?"));
    // A save dialog scripted with an empty path returns that empty path.
    EXPECT_EQ(platform::prompts().save_file({"Save", "Text File|*.txt", "", ""}), "");

    ASSERT_EQ(fake.calls().size(), 4u);
    EXPECT_EQ(fake.calls()[0].message.buttons, PromptButtons::yes_no);
    EXPECT_EQ(fake.calls()[1].file.folder, "/x");
    EXPECT_EQ(fake.calls()[2].kind, FakePrompts::Kind::message_box);
    // pending() counts scripted entries not yet used. Zero here also means the destructor adds no
    // failure.
    EXPECT_EQ(fake.pending(), 0u);
}

TEST(FakePrompts, UnscriptedCallFailsTheTestAndAnswersSafely)
{
    FakePrompts fake;
    // Starting values differ from the safe answers, so the checks below prove the fake wrote them:
    // no for yes_no, and an empty path for an open dialog.
    PromptAnswer answer = PromptAnswer::yes;
    EXPECT_NONFATAL_FAILURE(answer = platform::prompts().message_box(
                                {"Configuration Changes", "Would you like to program?", PromptButtons::yes_no}),
                            "unexpected message box \"Configuration Changes\": \"Would you like to program?\"");
    EXPECT_EQ(answer, PromptAnswer::no);

    std::string path = "x";
    EXPECT_NONFATAL_FAILURE(path = platform::prompts().open_file({"Firmware File", "", "", ""}),
                            "unexpected open dialog \"Firmware File\"");
    EXPECT_EQ(path, "");
    // Unscripted calls are still recorded.
    EXPECT_EQ(fake.calls().size(), 2u);
}

// An open dialog only returns a file that exists; a save dialog takes a new name.
TEST(FakePrompts, AnOpenDialogRefusesAMissingFile)
{
    testsupport::TempDataFolder home;
    const std::string missing = home.file("new.mot");
    FakePrompts fake;
    // The same missing path is scripted for both dialog kinds; only the open one is refused.
    fake.expect_open_file(missing, "Pick").expect_save_file(missing, "Pick");
    std::string path = "x";
    EXPECT_NONFATAL_FAILURE(path = platform::prompts().open_file({"Pick", "", "", ""}),
                            "an open dialog cannot return the missing file");
    // A refused open returns an empty path, and its entry is still used up, as the final pending()
    // of zero shows.
    EXPECT_EQ(path, "");
    EXPECT_EQ(platform::prompts().save_file({"Pick", "", "", ""}), missing);
    EXPECT_EQ(fake.pending(), 0u);
}

// Each case scripts one entry that does not fit ask_ok_cancel("Title", "Some text"). The failure
// text names what differs, the answer falls back to cancel (so false), and the entry is used up
// anyway.
TEST(FakePrompts, MismatchedCallFailsTheTestAndAnswersSafely)
{
    struct Case {
        const char* what;
        // Captureless lambdas convert to this plain function pointer.
        void (*script)(FakePrompts&);
        const char* failure;
    };
    const Case cases[] = {
        {"another kind", [](FakePrompts& f) { f.expect_open_file("/tmp/f"); }, "expected open dialog, got message box \"Title\""},
        {"another title", [](FakePrompts& f) { f.expect_message(PromptAnswer::ok, "Other"); },
         "expected the title \"Other\""},
        {"another text", [](FakePrompts& f) { f.expect_message(PromptAnswer::ok, {}, "missing words"); },
         "expected a text with \"missing words\""},
        {"answer not offered", [](FakePrompts& f) { f.expect_message(PromptAnswer::yes); },
         "scripted answer Yes is not a button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakePrompts fake;
        c.script(fake);
        bool accepted = true;
        EXPECT_NONFATAL_FAILURE(accepted = platform::ask_ok_cancel("Title", "Some text"), c.failure);
        EXPECT_FALSE(accepted);
        // No entry is left over, so destroying the fake adds no second failure beyond the one
        // expected.
        EXPECT_EQ(fake.pending(), 0u);
    }
}

// The braces end the fake inside the macro, so the failure its destructor reports is the one
// caught; it names the entry's kind and title.
TEST(FakePrompts, UnusedScriptedCallsFailAtDestruction)
{
    EXPECT_NONFATAL_FAILURE(
        {
            FakePrompts fake;
            fake.expect_message(PromptAnswer::ok, "Never Shown");
        },
        "scripted message box never came (title \"Never Shown\")");
}

// Fakes nest: each installs itself over the one before and restores it on destruction, compared
// here by address.
TEST(FakePrompts, PutsThePreviousPromptsBack)
{
    FakePrompts outer;
    {
        FakePrompts inner;
        EXPECT_EQ(&platform::prompts(), &inner);
    }
    EXPECT_EQ(&platform::prompts(), &outer);
}

TEST(QtPrompts, AnswerSafelyWhereNobodyCanSeeThem)
{
    testsupport::qt_app();
    // Where prompts cannot be answered, QtPrompts returns the safe answer for each button set and
    // an empty path from both file dialogs.
    ASSERT_TRUE(platform::prompts_unanswerable()); // offscreen
    platform::QtPrompts real("Program");
    EXPECT_EQ(real.message_box({"T", "text", PromptButtons::yes_no_cancel}), PromptAnswer::cancel);
    EXPECT_EQ(real.message_box({"T", "text", PromptButtons::yes_no}), PromptAnswer::no);
    EXPECT_EQ(real.open_file({"Open", "Any|*.*", "", ""}), "");
    EXPECT_EQ(real.save_file({"Save", "Any|*.*", "", ""}), "");
}

// With no icon given, the title decides in these cases. A title with "Error" or "Failed" gets
// error, one starting "Warning" gets warning, the ok_cancel "Delete" box gets question, and an
// empty title gets information. A given icon is kept, even on a title containing "Error".
TEST(PromptIcon, EveryBoxCarriesTheIconOfItsKind)
{
    using platform::PromptIcon;
    const struct {
        const char* title;
        PromptButtons buttons;
        PromptIcon given, shown;
    } cases[] = {
        {"Encoder/Decoder Communications Error", PromptButtons::ok, PromptIcon::none, PromptIcon::error},
        {"Get SNTP Configuration Failed", PromptButtons::ok, PromptIcon::none, PromptIcon::error},
        {"Warning - Import Multiple Configurations", PromptButtons::ok_cancel, PromptIcon::none, PromptIcon::warning},
        {"Delete QuorDECK System", PromptButtons::ok_cancel, PromptIcon::none, PromptIcon::question},
        {"", PromptButtons::ok, PromptIcon::none, PromptIcon::information},
        {"QuorDECK Version Error", PromptButtons::ok, PromptIcon::warning, PromptIcon::warning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::icon_of({c.title, "text", c.buttons, c.given}), c.shown) << c.title;
}

// With no window active (a panel just hidden, say) a dialog still belongs to the main window.
TEST(QtPrompts, DialogsBelongToTheMainWindow)
{
    testsupport::qt_app();
    QMainWindow main;
    QWidget other;
    main.show();
    other.show();
    // Offscreen, either window or none may be active. So the parent may be the active window or
    // the main one, and it must be the main one when none is active.
    QWidget* parent = platform::dialog_parent();
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent == &main || parent == QApplication::activeWindow());
    if (QApplication::activeWindow() == nullptr) {
        EXPECT_EQ(parent, &main);
    }
}

// A box's text set out in lines keeps them as they are, at the window's start
// screen; a text of one long line is the box's to wrap.
TEST(QtPrompts, ABoxKeepsTheLinesItsTextIsSetOutIn)
{
    testsupport::qt_app();
    // Every line is padded with spaces to the same width, and the lines are split by '\n'.
    const std::string lines = " The Communications Device must be configured on the Main Tab before continuing. \n"
                              " The upgrade utility will use the configured communication device to retrieve    \n"
                              " version information from the QuorDECK before the upgrade process can begin.     ";
    // The box is built and returned rather than run, so its layout can be read after show().
    const auto box = platform::make_message_box({"Lines", lines, PromptButtons::ok_cancel}, "Lines");
    box->show();
    // qt_msgbox_label is the object name QMessageBox gives its text label.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    // The widest line is measured in the label's own font; a label narrower than that must have
    // wrapped some line.
    int widest = 0;
    for (const QString& line : QString::fromStdString(lines).split(QLatin1Char('\n')))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    EXPECT_GE(label->contentsRect().width(), widest) << "a line of the text was broken in two";
    box->hide();
}
