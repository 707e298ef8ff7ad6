#pragma once
// What keeps a scheduled exchange from starting, seen across every control of the process:
// several controls (tabs, hosts of one process) share the user's events, and one control's
// scheduled run must not start inside another's exchange, batch job or open wizard.
class TBrindle;

// Counts the control among the process's controls while it lives.
class TBusyWatch {
public:
    explicit TBusyWatch(const TBrindle& control);
    ~TBusyWatch();
    TBusyWatch(const TBusyWatch&) = delete;
    TBusyWatch& operator=(const TBusyWatch&) = delete;

private:
    const TBrindle& control_;
};

// A Data Exchange Wizard is open while it lives.
class TWizardOpen {
public:
    TWizardOpen();
    ~TWizardOpen();
    TWizardOpen(const TWizardOpen&) = delete;
    TWizardOpen& operator=(const TWizardOpen&) = delete;
};

// True while any control of the process runs a batch job or an exchange, shows its progress
// bar, or a Data Exchange Wizard is open anywhere in the process.
bool AnyExchangeBusy();
