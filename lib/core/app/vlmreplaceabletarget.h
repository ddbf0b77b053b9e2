#ifndef VLMREPLACEABLETARGET_H
#define VLMREPLACEABLETARGET_H

#include "velm_core.h"

#include <QString>

/**
 * Whether a writer may put a new file in the place of \a path: where nothing is there yet (a
 * symbolic link that leads to nothing included) or a regular file is, through any symbolic
 * links. A target that exists and is not a regular file (a character or block device, a FIFO,
 * a socket, a folder) is never replaced by a file: false, and \a reason (when given) says what
 * the target is and that it is not replaced. Library code only.
 */
VELM_CORE_EXPORT bool vlmTargetMayBeReplaced( const QString &path, QString *reason = nullptr );

#endif // VLMREPLACEABLETARGET_H
