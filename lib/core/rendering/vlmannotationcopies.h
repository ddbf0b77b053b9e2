#ifndef VLMANNOTATIONCOPIES_H
#define VLMANNOTATIONCOPIES_H

#include "velm_core.h"

#include <functional>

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
     * \a made, what clone() of \a source gave, as a copy that the caller owns from now on, or
     * null when it is none: null itself, \a source, an object for which \a held answers true
     * (an annotation given, a copy taken already), or one whose parent keeps it. A taken copy
     * has no parent. Why an annotation is left out is written to the message log, tagged
     * "Rendering"; an object that is not taken is not touched.
     */
    static VlmAnnotation *take( VlmAnnotation *made, const VlmAnnotation *source,
                                const std::function<bool( const VlmAnnotation * )> &held );
};

#endif // VLMANNOTATIONCOPIES_H
