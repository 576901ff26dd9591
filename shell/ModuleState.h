// Module-wide state that lives for the life of the load module (the facade,
// the buffer pool, module flags).  A test run that loads the module several
// times in one process returns it to its load-time state with
// ModuleStateReset::RunAll(); each file with such state registers one hook.
#pragma once

class ModuleStateReset {
public:
    explicit ModuleStateReset(void (*hook)());
    static void RunAll();
};
