#ifndef VLMMAPRENDERERTASK_H
#define VLMMAPRENDERERTASK_H

#include "velm_core.h"
#include "vlmmapsettings.h"
#include "vlmtask.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class VlmAnnotation;
class VlmMapDecoration;
class VlmMapRendererCustomPainterJob;

/**
 * A background task that renders a map into an image file (with an optional world file) or
 * onto a painter, with decorations drawn over it. Success is reported by renderingComplete(),
 * failure by errorOccurred().
 */
class VELM_CORE_EXPORT VlmMapRendererTask : public VlmTask
{
    Q_OBJECT

  public:
    //! Errors of the rendering.
    enum ErrorType
    {
      ImageAllocationFail = 1, //!< allocating the image to draw into failed
      ImageSaveFail,           //!< saving the rendered image failed
    };

    /**
     * A task that renders the map to the image file \a fileName in \a fileFormat: an image
     * format, or "PDF" or "SVG" for vector output. In a PDF or SVG a layer whose renderer
     * forces raster output is placed as an image; \a forceRaster places the whole map so.
     */
    VlmMapRendererTask( const VlmMapSettings &ms, const QString &fileName, const QString &fileFormat = QString( "PNG" ), bool forceRaster = false );
    //! A task that renders the map with the painter \a p, which must outlive the task.
    VlmMapRendererTask( const VlmMapSettings &ms, QPainter *p );
    ~VlmMapRendererTask() override;

    /**
     * Adds annotations to be rendered on the map. The task draws copies made here, on the
     * calling thread, of the annotations as they are now: what happens to the annotations,
     * their manager or their project afterwards does not reach the task. An annotation tied to
     * a layer that the map settings do not show is left out. The task owns only the new
     * objects that the clones make: an annotation whose clone() gives none (null, the
     * annotation itself, another annotation given, one taken already, or one that its parent
     * keeps, see VlmAnnotationCopies) is left out with a
     * message naming its kind, and that object is not touched. A copy whose parent is a plain
     * QObject leaves that parent and is drawn. An annotation given that a clone() deletes, or
     * removes from its manager, before its own turn is left out with a message (see
     * VlmAnnotationCopies::copiesOf()).
     */
    void addAnnotations( const QList<VlmAnnotation *> &annotations );
    //! Adds decorations to be rendered on the map (not owned).
    void addDecorations( const QList<VlmMapDecoration *> &decorations ) { mDecorations << decorations; }
    //! Whether a world file is written beside the image file.
    void setSaveWorldFile( bool save ) { mSaveWorldFile = save; }

    void cancel() override;

  signals:
    //! Emitted when map rendering failed, with an ErrorType.
    void errorOccurred( int error );
    //! Emitted when the map rendering completed successfully.
    void renderingComplete();

  protected:
    bool run() override;
    void finished( bool result ) override;

  private:
    //! Prepares the job's layers for a painter on a vector device (\a vectorOutput) or not.
    void prepareJob( bool vectorOutput );
    void drawDecorations( QPainter *painter );
    //! Draws the map, the annotations and the decorations with \a painter; false when cancelled.
    bool renderWithPainter( QPainter *painter );
    //! The map drawn into a new image of the output size; a null image after a failure (reported).
    QImage renderToImage();
    //! Writes the map as a PDF or an SVG file: vector drawing, or one image with forced raster output.
    bool renderVectorFile( bool pdf );
    void drawAnnotations( QPainter *painter );
    //! Whether \a annotation is one of the copies that the task holds.
    bool holdsCopy( const VlmAnnotation *annotation );

    VlmMapSettings mMapSettings;
    QMutex mJobMutex;
    std::unique_ptr<VlmMapRendererCustomPainterJob> mJob;
    QPainter *mPainter = nullptr;
    QString mFileName;
    QString mFileFormat;
    bool mForceRaster = false;
    bool mSaveWorldFile = false;
    // The copies of the annotations to draw: without thread affinity until the worker that
    // draws them takes them over (their rich-text documents lay themselves out as they are
    // drawn, creating child objects on the drawing thread).
    QMutex mAnnotationsMutex;
    std::vector<std::unique_ptr<VlmAnnotation>> mAnnotations;
    QList<VlmMapDecoration *> mDecorations;
    int mError = 0;
};

#endif // VLMMAPRENDERERTASK_H
