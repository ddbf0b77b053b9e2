#ifndef VLMPROCESSINGHOOKPROBE_H
#define VLMPROCESSINGHOOKPROBE_H

#include "velm_core.h"
#include "vlmexception.h"

#include <QString>
#include <QVariantMap>

/**
 * Internal: calls an overridable processing hook the way the processing framework calls
 * the hooks of an algorithm, so that the crossing of errors between a Python
 * reimplementation and the library can be exercised on its own.
 */
class VELM_CORE_EXPORT VlmProcessingHookProbe
{
  public:
    VlmProcessingHookProbe() = default;
    virtual ~VlmProcessingHookProbe() = default;

    //! The hook. The library's implementation returns the parameters unchanged.
    virtual QVariantMap processAlgorithm( const QVariantMap &parameters );

    /**
     * Calls processAlgorithm(). Returns true when it returned normally, with its \a results;
     * returns false when it threw a VlmProcessingException, with the exception's message in
     * \a error.
     */
    bool runAndCatch( const QVariantMap &parameters, QVariantMap &results, QString &error );

    //! Calls processAlgorithm() and lets a VlmProcessingException pass to the caller.
    QVariantMap runPrepared( const QVariantMap &parameters );

    //! Throws a VlmCsException with \a message.
    static void throwCsException( const QString &message );

    //! Throws an exception that is not one of the library's with \a message.
    static void throwOther( const QString &message );
};

#endif // VLMPROCESSINGHOOKPROBE_H
