#include "search/Register.h"

namespace pelorind {

void RegisterCoreHandlers(HandlerRegistry&, ServerContext&) {
}

} // namespace pelorind
