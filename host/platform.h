// The one place that knows which platform the module is built for: how a
// symbol is made visible to the host that loads the module. Programs that
// include the module's headers load it by name and call it through the
// driver object's virtual table, so they need no import attribute.
#pragma once

#if defined(_WIN32) && defined(MOD_SIOM_BUILDING)
#define ED_EXPORT __declspec(dllexport)
#elif defined(MOD_SIOM_BUILDING)
#define ED_EXPORT __attribute__((visibility("default")))
#else
#define ED_EXPORT
#endif
