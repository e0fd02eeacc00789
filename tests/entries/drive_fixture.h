// A program test with drives of its own beyond C: and H:, and the browser placed where the test
// wants it before the main dialog lists it.
#pragma once

#include "platform/dos.h"
#include "tests/support/program_fixture.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class DriveProgramTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        MapDrives(Drives());
    }

    void TearDown() override
    {
        EXPECT_TRUE(answers_.empty()) << answers_.size() << " queued answer(s) were not used";
        ProgramTest::TearDown();
    }

    // The drives a test needs beside C: and H:.
    virtual std::vector<std::pair<char, std::string>> Drives() { return {}; }

private:
    // Maps the drives and starts the stand-in again. A restart forgets the stand-in's hooks, so
    // the boxes are answered from this fixture's own queue.
    void MapDrives(const std::vector<std::pair<char, std::string>>& drives)
    {
        for (const auto& [letter, directory] : drives)
            MapDrive(letter, directory);
        ResetAppState();
        SetModalHandler([this](const ShownModal& box) {
            shown_.push_back(box);
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected box: \"" << box.caption << "\" \"" << box.text << "\"";
                return ModalAnswer{(box.flags & MB_YESNO) ? IDNO : IDOK, {}};
            }
            ModalAnswer answer = answers_.front();
            answers_.pop_front();
            return answer;
        });
    }

protected:
    void Answer(int result, std::string typed = {}) { answers_.push_back({result, std::move(typed)}); }
    const std::vector<ShownModal>& Shown() const { return shown_; }
    std::vector<std::string> ShownTexts() const
    {
        std::vector<std::string> texts;
        for (const ShownModal& box : shown_)
            texts.push_back(box.text);
        return texts;
    }
    void ClearShown() { shown_.clear(); }

    // Places the browser: `drive` counted from 0 = A, `directory` a DOS path on it.
    static void Place(unsigned drive, const std::string& directory)
    {
        DosSelectDisk(drive);
        ASSERT_EQ(DosChangeDirectory(directory), DOS_OK) << directory;
    }

    // The browser position as the program writes it: C:\ at a root, C:\DOS below it.
    static std::string Position()
    {
        std::string directory;
        DosCurrentDirectory(0, directory);
        return std::string(1, char('A' + DosCurrentDrive())) + ":\\" + directory;
    }

    // The row whose text is exactly `text`, or -1.
    int RowOf(int listId, const std::string& text) const
    {
        std::vector<std::string> rows = Rows(listId);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == text)
                return int(i);
        return -1;
    }

private:
    std::deque<ModalAnswer> answers_;
    std::vector<ShownModal> shown_;
};

} // namespace testing_support
