"""The only calls that the API fuzz test does not make.

Every entry names one member as "<module>:<Class>.<member>" (or "<module>:<function>" for a
module-level function) and says why calling it with arbitrary arguments cannot be part of
the test: the call would block the child process, run an event loop that never returns, or
end the process. Nothing is excluded because it crashes: a crash is a fault to fix.

A member that hangs shows up as a child that timed out, with the call it was making; if
that call legitimately blocks, add it here with its reason.
"""

EXCLUDED = {
    # Constructing a second application object replaces Qt's process-wide application
    # instance; Qt allows one per process, and the child already made one (see
    # fuzz_walker.make_application). The class's other members are still fuzzed on that
    # one instance.
    "velm._core:VlmApplication.__init__":
        "a second application object per process is not allowed by Qt",
    # Runs the library shut-down of the process-wide services: every later call in the same
    # child would test a shut-down library instead of the bindings.
    "velm._core:VlmApplication.exitVelm":
        "shuts the process-wide services down for the rest of the child process",
    # Event loops: return only when something calls exit()/quit() on them.
    "velm._core:VlmApplication.exec_":
        "runs the application's event loop until quit() is called",
    "velm._core:VlmApplication.exec":
        "runs the application's event loop until quit() is called",
}


def is_excluded(module, qualname):
    """Returns the reason why module:qualname is not called, or None."""
    return EXCLUDED.get("%s:%s" % (module, qualname))
