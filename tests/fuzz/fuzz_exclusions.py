"""The only calls that the API fuzz test does not make.

Each entry says why calling the member with arbitrary arguments cannot be part of the test:
the call would block the child process, run an event loop that never returns, or end the
process. Nothing is excluded because it crashes: a crash is a fault to fix.

A member that hangs shows up as a child that timed out, with the call it was making; if
that call legitimately blocks, add it here with its reason.
"""

# Members by "<module>:<Class>.<member>" (or "<module>:<function>").
EXCLUDED = {
    # Qt allows one application object per process and the child already made one (see
    # fuzz_walker.make_application); the class's other members are fuzzed on that object.
    "velm._core:VlmApplication.__init__":
        "a second application object per process is not allowed by Qt",
    # Writes a fatal message and ends the process (qFatal aborts), as documented.
    "velm._core:VlmLogger.fatal": "logs a fatal message and aborts the process by design",
    # A credentials prompt's mutex is not recursive (as documented): a second lock() on the
    # same thread waits for an unlock() that the waiting thread itself would have to make.
    "velm._core:VlmCredentials.lock": "a second lock on one thread waits for itself",
    "velm._core:VlmCredentialsNone.lock": "a second lock on one thread waits for itself",
    "velm._core:VlmCredentialsConsole.lock": "a second lock on one thread waits for itself",
    # The console prompt reads its answers from standard input.
    "velm._core:VlmCredentialsConsole.request": "waits for an answer on standard input",
    "velm._core:VlmCredentialsConsole.requestMasterPassword": "waits for an answer on standard input",
    "velm._core:VlmCredentialsConsole.get": "waits for an answer on standard input",
    "velm._core:VlmCredentialsConsole.getMasterPassword": "waits for an answer on standard input",
}

# Members excluded on every class derived from one of the named Qt classes.
EXCLUDED_ON_SUBCLASSES = {
    ("exec_", "exec"): (("QCoreApplication", "QDialog", "QEventLoop", "QMenu", "QDrag"),
                        "runs a modal event loop that returns only when it is closed"),
}


def is_excluded(module, qualname, cls=None):
    """Returns the reason why module:qualname (a member of cls) is not called, or None."""
    reason = EXCLUDED.get("%s:%s" % (module, qualname))
    if reason or cls is None:
        return reason
    member = qualname.rpartition(".")[2]
    bases = {b.__name__ for b in getattr(cls, "__mro__", ())
             if (getattr(b, "__module__", "") or "").startswith("PyQt5.")}
    for names, (qt_classes, why) in EXCLUDED_ON_SUBCLASSES.items():
        if member in names and bases.intersection(qt_classes):
            return why
    return None
