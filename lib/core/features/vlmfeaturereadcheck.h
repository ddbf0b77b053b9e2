#ifndef VLMFEATUREREADCHECK_H
#define VLMFEATUREREADCHECK_H

#include "velm_core.h"
#include "vlmfeatureiterator.h"

#include <QString>

class VlmAbstractFeatureSource;
class VlmFeatureSource;

/**
 * The end of every walk over a layer's features outside the iterators themselves: whether the
 * walk read them all, or ended on a read that failed (a lock another program holds, an I/O
 * error, a damaged file). A reader with an answer of its own for a failure (false, an error
 * code and message, an exception, a job's errors) puts failure() into it; a reader without one
 * calls finish(), which tells the layer's raiseError signal and the message log. Either way the
 * reader gives no result built from the features it could read as if they were all.
 */
class VELM_CORE_EXPORT VlmFeatureReadCheck
{
  public:
    /**
     * Why the walk over \a it ended before its last feature, naming the layer (\a layerName,
     * added where the iterator's reason does not name it), or an empty string when it read
     * every feature.
     */
    static QString failure( const VlmFeatureIterator &it, const QString &layerName = QString() );

    /**
     * Finishes a walk over \a it by a reader of \a source (a layer, a provider or any other
     * source; may be null) that has no answer of its own for a failed read. True when the walk
     * read every feature. Otherwise false, after the failure, prefixed by \a what (the reader's
     * task, e.g. "Selecting the features"), went to the message log and to the raiseError
     * signal of the layer or provider.
     */
    static bool finish( const VlmFeatureIterator &it, const VlmFeatureSource *source, const QString &what = QString() );

    /**
     * Fetches the next feature of \a it into \a feature, for a reader of one feature: true when
     * there was one. A read that failed is finished as by finish() (\a source, \a what).
     */
    static bool fetchOne( VlmFeatureIterator it, VlmFeature &feature, const VlmFeatureSource *source, const QString &what = QString() );

    /**
     * Reports \a message, the failure of a read of \a source that its reader has no answer
     * for, to the message log and to the raiseError signal of the layer or provider.
     */
    static void report( const QString &message, const VlmFeatureSource *source );

    /**
     * An iterator that hands out no feature and has failed with \a error: the answer of a
     * source whose features could not be read before any could be handed out.
     */
    static VlmFeatureIterator failedIterator( const QString &error );

    //! A source whose every iterator has failed with \a error (see failedIterator()).
    static VlmAbstractFeatureSource *failedSource( const QString &error );

    //! The name under which \a source is named in a failure: the layer's name, or the provider's source.
    static QString sourceDisplayName( const VlmFeatureSource *source );
};

#endif // VLMFEATUREREADCHECK_H
