#pragma once

namespace pelorin::ui {

class TplMainChrome;

// How a subsystem's widgets join the main window.
//
// A module under src/ui defines, in its own namespace-free or pelorin::ui
// scope,
//
//     void pelorin::ui::Install<Name>Part(TplMainChrome& window);
//
// and, in its CMakeLists.txt,
//
//     set_property(GLOBAL APPEND PROPERTY PELORIN_WINDOW_PARTS <Name>)
//
// The pelorin program calls every listed installer, in the order the modules
// were added, while the main window is created (before its first timer tick,
// after its layout is restored). An installer fills the regions and pages of
// the window (rpnKeyword, rpnSearch, rpnBanner, rpnSearchTab, rpnAlarmTree,
// SetPageWidget), connects the buttons it owns, registers its list headers
// (RegisterListHeader) and sets the steps of TplWindowHooks it provides.
// Tests call the installers they need themselves.
using WindowPartInstaller = void (*)(TplMainChrome& window);

} // namespace pelorin::ui
