// BrTrig2: tells the running control that the ACT! record changed, so that the mapped values
// go into the linked row. Arguments are ignored; see TriggerCore.h for the exit codes.
#include "triggers/TriggerCore.h"

int main() { return brtrig::TriggerMain(brtrig::Trigger2()); }
