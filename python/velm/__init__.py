"""Velm: Python bindings of the Velm GIS core library.

The bindings live in the extension module `velm._core`; import names from there:

    from velm._core import VlmPointXY, vlmDoubleNear
"""

import os
import sys


def _name_runtime_folder():
    """Names the user's runtime folder for Qt when the session names none.

    Qt's GUI application asks for the runtime folder ($XDG_RUNTIME_DIR) as it starts. A session
    without one (a container, a CI job, a plain ssh login) gets a folder of Qt's own,
    <temp>/runtime-<user>, and a warning on stderr for every script. The same folder is named
    here, made as Qt makes it: it is used only when it is a folder of this user's that no one
    else can enter (mode 0700), otherwise nothing is set and Qt reports it as before.
    """
    if os.environ.get('XDG_RUNTIME_DIR') or os.name != 'posix' or sys.platform == 'darwin':
        return
    import pwd
    import stat
    uid = os.geteuid()
    try:
        user = pwd.getpwuid(uid).pw_name
    except KeyError:
        return
    # QDir::tempPath(): $TMPDIR, or /tmp
    path = os.path.join(os.path.normpath(os.environ.get('TMPDIR') or '/tmp'), 'runtime-' + user)
    try:
        os.mkdir(path, 0o700)
    except FileExistsError:
        pass
    except OSError:
        return
    try:
        st = os.lstat(path)
    except OSError:
        return
    if stat.S_ISDIR(st.st_mode) and st.st_uid == uid and stat.S_IMODE(st.st_mode) == 0o700:
        os.environ['XDG_RUNTIME_DIR'] = path


_name_runtime_folder()
