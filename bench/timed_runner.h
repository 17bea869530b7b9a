#pragma once
// The start of a timed runner: output by whole lines, an offscreen Qt
// application that goes before the program's own statics do, and the cases
// the command line picks.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace benchsupport {

class TimedRunner {
public:
    TimedRunner(int argc, char** argv) : app_(qt_argc_, argv), argc_(argc), argv_(argv) {}

    // True when no argument is given or one of them is part of `name`.
    bool chosen(std::string_view name) const
    {
        if (argc_ < 2)
            return true;
        for (int i = 1; i < argc_; ++i)
            if (name.find(argv_[i]) != std::string_view::npos)
                return true;
        return false;
    }

private:
    struct Offscreen {
        Offscreen()
        {
            std::setvbuf(stdout, nullptr, _IOLBF, 0);
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
        }
    };
    Offscreen offscreen_; // before the application reads it
    int qt_argc_ = 1;
    QApplication app_;
    int argc_;
    char** argv_;
};

} // namespace benchsupport
