// The one export macro of the component: every class the component exports carries it;
// everything else stays hidden inside libZAVSaveRestore.so.
#pragma once

#define ZAVSR_API __attribute__((visibility("default")))
