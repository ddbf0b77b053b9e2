#ifndef VLMLAYOUTITEMPICTURE_H
#define VLMLAYOUTITEMPICTURE_H

#include "velm_core.h"
#include "vlmlayoutitem.h"

#include <QImage>
#include <QPointer>
#include <QSvgRenderer>

class VlmLayoutItemMap;
class VlmExpressionContext;

/**
 * A layout item subclass that displays SVG files or raster format images (jpg, png, ...).
 * Sources are local files; web addresses are not fetched and draw the placeholder picture.
 */
class VELM_CORE_EXPORT VlmLayoutItemPicture : public VlmLayoutItem
{
    Q_OBJECT

  public:
    //! How the picture fills the item's frame.
    enum ResizeMode
    {
      Zoom,
      Stretch,
      Clip,
      ZoomResizeFrame,
      FrameToImageSize,
    };

    enum Format
    {
      FormatSVG,
      FormatRaster,
      FormatUnknown,
    };

    //! Which north a north arrow points to.
    enum NorthMode
    {
      GridNorth = 0,
      TrueNorth,
    };

    explicit VlmLayoutItemPicture( VlmLayout *layout );
    ~VlmLayoutItemPicture() override;

    //! A new picture item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemPicture *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;

    //! Sets the source path (an SVG or raster file).
    void setPicturePath( const QString &path );
    //! The source path; a data-defined source may override it.
    QString picturePath() const;

    //! The rotation of the picture within the frame, degrees clockwise.
    double pictureRotation() const { return mPictureRotation; }

    //! Sets the map whose rotation the picture follows (null clears the link).
    void setLinkedMap( VlmLayoutItemMap *map );
    //! The map whose rotation the picture follows, or null.
    VlmLayoutItemMap *linkedMap() const;

    NorthMode northMode() const { return mNorthMode; }
    void setNorthMode( NorthMode mode );
    double northOffset() const { return mNorthOffset; }
    void setNorthOffset( double offset );

    ResizeMode resizeMode() const { return mResizeMode; }
    void setResizeMode( ResizeMode mode );

    VlmLayoutItem::ReferencePoint pictureAnchor() const { return mPictureAnchor; }
    void setPictureAnchor( VlmLayoutItem::ReferencePoint anchor );

    //! Fill colour, stroke colour and stroke width (layout units) of parametrized SVG files.
    QColor svgFillColor() const { return mSvgFillColor; }
    void setSvgFillColor( const QColor &color );
    QColor svgStrokeColor() const { return mSvgStrokeColor; }
    void setSvgStrokeColor( const QColor &color );
    double svgStrokeWidth() const { return mSvgStrokeWidth; }
    void setSvgStrokeWidth( double width );

    //! The format of the current source.
    Format mode() const { return mMode; }

    void finalizeRestoreFromXml() override;

  public slots:
    //! Sets the rotation of the picture within the frame, degrees clockwise.
    void setPictureRotation( double rotation );
    //! Recalculates the source (with \a context for a data-defined source), reloads and redraws.
    void refreshPicture( const VlmExpressionContext *context = nullptr );
    //! Forces a recalculation of the frame size for the picture.
    void recalculateSize();
    void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties ) override;

  signals:
    //! Emitted when the picture's rotation changes.
    void pictureRotationChanged( double newRotation );

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    QSizeF applyItemSizeConstraint( QSizeF targetSize ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private slots:
    //! Follows the linked map's rotation (and its true north).
    void updateMapRotation();

  private:
    void loadPicture( const QString &path );
    //! The natural size of the picture, in millimetres.
    QSizeF pictureSizeMm() const;
    //! The size the picture takes in a frame of \a frame (layout units), before rotation.
    QSizeF pictureSizeIn( QSizeF frame ) const;
    void connectToMap();
    void disconnectFromMap();

    QString mSourcePath;
    QString mEvaluatedPath;
    Format mMode = FormatUnknown;
    bool mLoaded = false;
    bool mPlaceholder = false;
    QSvgRenderer mSvg;
    QImage mImage;
    QByteArray mSvgContent;
    ResizeMode mResizeMode = Zoom;
    VlmLayoutItem::ReferencePoint mPictureAnchor = UpperLeft;
    double mPictureRotation = 0.0;
    QPointer<VlmLayoutItem> mRotationMap;
    QString mRotationMapUuid;
    NorthMode mNorthMode = GridNorth;
    double mNorthOffset = 0.0;
    QColor mSvgFillColor = QColor( 255, 255, 255 );
    QColor mSvgStrokeColor = QColor( 0, 0, 0 );
    double mSvgStrokeWidth = 0.2;
    QColor mEvaluatedFillColor;
    QColor mEvaluatedStrokeColor;
    double mEvaluatedStrokeWidth = 0.2;
};

#endif // VLMLAYOUTITEMPICTURE_H
