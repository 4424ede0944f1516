#pragma once
// The last word on failures: the critical box shown at start-up, and the handler that every
// uncaught failure ends in, on any thread.

#include <exception>
#include <functional>
#include <string>

namespace vireth {

// Shows a critical message box without parent. Tests replace the presenter; without one, the
// box is skipped when no graphical session can be opened, since the toolkit would abort.
using StartupBoxPresenter = std::function<void(const std::string& title, const std::string& text)>;
void set_startup_box_presenter(StartupBoxPresenter presenter);
void show_startup_box(const std::string& title, const std::string& text);

// Ends every failure that nothing else caught: a CRITICAL record with the trace, a "Fatal Error"
// box on the interface thread, the report on standard error. The process goes on.
void handle_uncaught_exception(std::exception_ptr failure);

}  // namespace vireth
