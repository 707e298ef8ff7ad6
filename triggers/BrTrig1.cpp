// BrTrig1: asks the running control to append the current ACT! record as a row (ACT! 6 runs it as the
// "Post transaction" command). Arguments are ignored; see TriggerCore.h for the exit codes.
#include "triggers/TriggerCore.h"

int main() { return brtrig::TriggerMain(brtrig::Trigger1()); }
