// The one export macro of the component: every class the component exports carries it;
// everything else stays hidden inside libZAVSaveRestore.so.
#pragma once

#define ZAVSR_API __attribute__((visibility("default")))
// A private member function of an exported class: the class's mark would export it
// too, and no host may call or depend on it.
#define ZAVSR_LOCAL __attribute__((visibility("hidden")))
