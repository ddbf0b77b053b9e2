#ifndef VLMIMAGEFETCHER_H
#define VLMIMAGEFETCHER_H

#include "velm_core.h"

#include <QImage>
#include <QObject>

/**
 * Fetches an image (a provider's legend graphic, for example) asynchronously: start() begins
 * the download, which reports through finish(), progress() and error().
 */
class VELM_CORE_EXPORT VlmImageFetcher : public QObject
{
    Q_OBJECT

  public:
    //! A fetcher with the Qt \a parent (which does not take it over from Python).
    VlmImageFetcher( QObject *parent = nullptr ) : QObject( parent ) {}

    //! Starts the download; connect finish() and error() first.
    virtual void start() = 0;

  signals:
    //! Emitted when the download completes, with the downloaded image.
    void finish( const QImage &legend );
    //! Emitted to report progress: the amount received so far and the total amount.
    void progress( qint64 received, qint64 total );
    //! Emitted when an error occurs, with the error message.
    void error( const QString &msg );
};

#endif // VLMIMAGEFETCHER_H
