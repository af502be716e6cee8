#pragma once

#include <string>

namespace kvl {

// Asks the display that the environment and the command line name whether the window can be
// shown there, before Qt would abort with a backtrace on an X server that does not answer.
// The connection it opens is held until the check is destroyed: closing the last client of an
// X server that resets (Xvfb, a bare Xorg) would make Qt's own connection, made right after,
// wait for the whole reset.
class DisplayCheck {
  public:
    DisplayCheck(int argc, char* argv[]);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Why the window cannot be shown, as one line for standard error; empty when Qt can go ahead.
    const std::string& problem() const { return problem_; }

  private:
    std::string problem_;
    void* connection_ = nullptr;  // the X connection, while held
};

}  // namespace kvl
