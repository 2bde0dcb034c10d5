#pragma once

#include <functional>

namespace pelorin::ui {

// Runs a blocking exchange on a worker thread while the calling (window)
// thread shows the busy cursor and keeps painting. User input waits until
// the work is done, so the window behaves as if the call were modal.
void RunWithBusyCursor(const std::function<void()>& work);

} // namespace pelorin::ui
