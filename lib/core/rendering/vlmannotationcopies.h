#ifndef VLMANNOTATIONCOPIES_H
#define VLMANNOTATIONCOPIES_H

#include "velm_core.h"

#include <functional>

#include <QList>
#include <QString>

class QObject;
class VlmAnnotation;

/**
 * What an annotation's clone() gave, checked before a holder of copies (the renderer task, a
 * manager's cloneAnnotations()) takes it. A copy is taken when it is a new object that no
 * other object keeps. A parent that is a plain QObject owns nothing that
 * the copy's taker cannot take: the copy leaves it, so that the parent's deletion does not
 * delete the copy as well. An annotation, an annotation manager, a project, a layout, a layout
 * object or a task as parent keeps its child, and so does a parent of another thread: the copy
 * stays with it and is not taken.
 *
 * A clone() is foreign code: it may clear the manager of the annotations, remove (and so
 * delete) the annotation itself or another one, add annotations, or hand an earlier copy to
 * another holder. copiesOf() copies a list of annotations so that none of that reaches a freed
 * object or gives two owners to one.
 */
class VELM_CORE_EXPORT VlmAnnotationCopies
{
  public:
    //! Whether \a parent is an object that keeps the annotations that are its children.
    static bool isOwner( const QObject *parent );

    /**
     * Whether the parent of \a copy keeps it: a parent that is an owner (see isOwner()), or
     * one that lives in another thread than the calling one, from which the copy cannot be
     * taken safely. False for a copy without a parent.
     */
    static bool isKeptByParent( const QObject *copy );

    /**
     * \a made, what clone() of an annotation of kind \a kind gave, as a copy that the caller
     * owns from now on, or null when it is none: null itself, \a source (the annotation, null
     * when it is gone), an object for which \a held answers true (an annotation given, a copy
     * taken already), or one whose parent keeps it. A taken copy has no parent. Why an
     * annotation is left out is written to the message log, tagged "Rendering"; an object that
     * is not taken is not touched.
     */
    static VlmAnnotation *take( VlmAnnotation *made, const VlmAnnotation *source, const QString &kind,
                                const std::function<bool( const VlmAnnotation * )> &held );

    /**
     * Copies of \a annotations, in their order, made by their clone() on the calling thread
     * (the thread of the annotations); the caller owns them. The annotations given must exist
     * when this is called. The clone() of each one runs once for each time it is listed, when
     * \a wanted (if given) answers true for it, unless it was deleted meanwhile, or its
     * deletion was asked for meanwhile (a manager removed it), by an earlier clone(): it is
     * left out then, with a message (none when \a wanted refused it as the call began). What
     * each clone() gives is taken by take(), \a held telling which objects the caller holds
     * already. A copy that a later clone() deleted, handed to a holder that deletes it, gave a
     * parent, or made one that \a held answers true for is no longer the caller's: it is left
     * out, with a message, and not touched.
     */
    static QList<VlmAnnotation *> copiesOf( const QList<VlmAnnotation *> &annotations,
                                            const std::function<bool( const VlmAnnotation * )> &wanted,
                                            const std::function<bool( const VlmAnnotation * )> &held );
};

#endif // VLMANNOTATIONCOPIES_H
