#pragma once

// One command at a time. The pause at the start of a modification run dispatches the
// window's messages, so a click could start a second command on top of the first; each
// button command holds a CommandScope for its whole run and does nothing when it cannot
// enter one.
class CommandScope {
  public:
    CommandScope() : entered_(!running()) {
        if (entered_) running() = true;
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;
    ~CommandScope() {
        if (entered_) running() = false;
    }

    // False when another command was already running; the caller then returns at once.
    bool entered() const { return entered_; }

  private:
    static bool& running() {
        static bool flag = false;
        return flag;
    }

    bool entered_;
};
