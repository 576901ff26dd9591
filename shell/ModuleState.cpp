#include "ModuleState.h"

#include "LM_Phapi.h"

namespace {
const int MAX_HOOKS = 32;
void (*g_hooks[MAX_HOOKS])() = {};
int g_count = 0;

// The facade's state is reset with every other hook.
ModuleStateReset g_facade_reset(&LM_Phapi::ResetToLoadState);
}  // namespace

ModuleStateReset::ModuleStateReset(void (*hook)()) {
    if (g_count < MAX_HOOKS) g_hooks[g_count++] = hook;
}

void ModuleStateReset::RunAll() {
    for (int i = 0; i < g_count; ++i) g_hooks[i]();
}
