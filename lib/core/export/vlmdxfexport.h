#ifndef VLMDXFEXPORT_H
#define VLMDXFEXPORT_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeatureid.h"
#include "vlmmapsettings.h"
#include "vlmpoint.h"
#include "vlmrectangle.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QFlags>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTextStream>
#include <QVector>

class QIODevice;
class VlmFeature;
class VlmMapUnitScale;
class VlmSymbolLayer;
class VlmVectorLayer;

/**
 * Exports vector layers to a DXF drawing (AutoCAD 2000 format): one DXF layer per layer (or
 * per value of an attribute), the features' symbol colours matched to the 256-entry DXF colour
 * table, in the destination reference system and within the extent.
 */
class VELM_CORE_EXPORT VlmDxfExport
{
  public:
    //! One layer to export and the attribute whose values name its DXF layers.
    struct VELM_CORE_EXPORT DxfLayer
    {
      DxfLayer( VlmVectorLayer *vl, int layerOutputAttributeIndex = -1 );

      //! The layer; null once it has been deleted (the export then leaves it out).
      VlmVectorLayer *layer() const;
      //! The attribute whose values name the output layers; -1 keeps the layer's own name.
      int layerOutputAttributeIndex() const { return mLayerOutputAttributeIndex; }

    private:
      //! Guarded: the record does not own its layer, which may go before the export is written.
      QPointer<VlmVectorLayer> mLayer;
      int mLayerOutputAttributeIndex = -1;
    };

    enum SymbologyExport
    {
      NoSymbology = 0,
      FeatureSymbology,
      SymbolLayerSymbology,
    };

    enum Flag
    {
      FlagNoMText = 1 << 1, //!< single-line TEXT entities instead of MTEXT
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    VlmDxfExport() = default;
    VlmDxfExport( const VlmDxfExport &dxfExport );
    VlmDxfExport &operator=( const VlmDxfExport &dxfExport );
    ~VlmDxfExport() = default;

    //! Sets the map settings (their extent is the default export extent).
    void setMapSettings( const VlmMapSettings &settings );
    void setFlags( VlmDxfExport::Flags flags );
    VlmDxfExport::Flags flags() const;

    //! Adds layers to export.
    void addLayers( const QList<VlmDxfExport::DxfLayer> &layers );

    /**
     * Writes the drawing to \a d in the text encoding \a codec; 0 on success, 1 when the device
     * cannot be written, 2 for an unknown encoding, 3 when the drawing was written without the
     * labels of its labeled layers because the application has no fonts (a QCoreApplication:
     * labels need a QGuiApplication); the message log says so too.
     */
    int writeToFile( QIODevice *d, const QString &codec );

    void setSymbologyScale( double scale ) { mSymbologyScale = scale; }
    double symbologyScale() const { return mSymbologyScale; }
    //! The map units: those of the destination reference system, else of the first layer.
    VlmUnitTypes::DistanceUnit mapUnits() const;
    void setDestinationCrs( const VlmCoordinateReferenceSystem &crs );
    VlmCoordinateReferenceSystem destinationCrs() const;
    void setSymbologyExport( VlmDxfExport::SymbologyExport e ) { mSymbologyExport = e; }
    VlmDxfExport::SymbologyExport symbologyExport() const { return mSymbologyExport; }
    void setExtent( const VlmRectangle &r ) { mExtent = r; }
    VlmRectangle extent() const { return mExtent; }
    void setLayerTitleAsName( bool layerTitleAsName ) { mLayerTitleAsName = layerTitleAsName; }
    bool layerTitleAsName() const { return mLayerTitleAsName; }
    void setForce2d( bool force2d ) { mForce2d = force2d; }
    bool force2d() const { return mForce2d; }

    //! The index of the nearest entry of the DXF colour table.
    static int closestColorMatch( QRgb color );
    //! The colour of a DXF colour table entry.
    static QRgb colorOfIndex( int index );

    //! The DXF layer name of feature \a f of the layer with id \a id.
    QString layerName( const QString &id, const VlmFeature &f ) const;
    //! The name of \a vl: its title when layer-title-as-name is set and it has one.
    QString layerName( VlmVectorLayer *vl ) const;

    void writeGroup( int code, int i );
    void writeGroup( int code, long long i );
    void writeGroup( int code, double d );
    void writeGroup( int code, const QString &s );
    void writeGroup( int code, const VlmPoint &p );
    //! A colour: its exact table entry under \a exactMatch, otherwise the nearest entry and the RGB value under \a rgbCode, and its transparency under \a transparencyCode.
    void writeGroup( const QColor &color, int exactMatch = 62, int rgbCode = 420, int transparencyCode = 440 );
    void writeGroupCode( int code );
    void writeInt( int i );
    void writeDouble( double d );
    void writeString( const QString &s );
    //! Writes a handle under \a code; 0 makes a new one. Returns the handle written.
    int writeHandle( int code = 5, int handle = 0 );

    void writePolyline( const QVector<VlmPoint> &line, const QString &layer, const QString &lineStyleName, const QColor &color, double width = -1 );
    void writePolygon( const QVector<QVector<VlmPoint>> &polygon, const QString &layer, const QString &hatchPattern, const QColor &color );
    void writeLine( const VlmPoint &pt1, const VlmPoint &pt2, const QString &layer, const QString &lineStyleName, const QColor &color, double width = -1 );
    void writePoint( const QString &layer, const QColor &color, const VlmPoint &pt );
    void writeFilledCircle( const QString &layer, const QColor &color, const VlmPoint &pt, double radius );
    void writeCircle( const QString &layer, const QColor &color, const VlmPoint &pt, double radius, const QString &lineStyleName, double width );
    void writeText( const QString &layer, const QString &text, const VlmPoint &pt, double size, double angle, const QColor &color );
    void writeMText( const QString &layer, const QString &text, const VlmPoint &pt, double width, double angle, const QColor &color );

    //! Scale factor from \a symbolUnits to \a mapUnits at the scale denominator \a scale.
    static double mapUnitScaleFactor( double scale, VlmUnitTypes::RenderUnit symbolUnits, VlmUnitTypes::DistanceUnit mapUnits, double mapUnitsPerPixel = 1.0 );
    //! Clips \a value to the minimum and maximum sizes of \a scale.
    void clipValueToMapUnitScale( double &value, const VlmMapUnitScale &scale, double pixelToMMFactor ) const;
    //! \a name cleaned for use as a DXF layer name.
    static QString dxfLayerName( const QString &name );
    //! The DXF code page name of the Qt text encoding \a name; empty when it has none.
    static QString dxfEncoding( const QString &name );
    //! The encodings that have a DXF code page.
    static QStringList encodings();

    //! Records the DXF layer \a layer of feature \a fid of the layer \a layerId.
    void registerDxfLayer( const QString &layerId, VlmFeatureId fid, const QString &layer );

  private:
    void writeHeader( const QString &codepage );
    void writeTables();
    void writeEntities();
    //! Places the labels of the exported layers as a map of the export would and writes them as text entities.
    void writeLabels();
    //! The extent of the drawing: the export's, the map settings', or the union of the layers' extents.
    VlmRectangle drawingExtent() const;
    /**
     * Writes the geometry of \a f: points and lines in \a color and \a width, polygons as a hatch
     * in \a fillColor (none when it is invalid) and, when \a outline is set, their rings in
     * \a color and \a width.
     */
    void writeFeature( VlmVectorLayer *vl, const VlmFeature &f, const QString &layer, const QColor &color, double width,
                       const QColor &fillColor = QColor(), bool outline = true );
    void startEntity( const QString &type, const QString &layer, const QColor &color, const QString &subclass );
    QString usedLayerName( const VlmDxfExport::DxfLayer &dl, const VlmFeature &f ) const;

    VlmRectangle mExtent;
    double mSymbologyScale = 1.0;
    SymbologyExport mSymbologyExport = NoSymbology;
    int mUnused0 = 0;
    bool mLayerTitleAsName = false;
    QTextStream mTextStream;
    int mSymbolLayerCounter = 0;
    int mNextHandleId = 100;
    //! Set by a write whose labels were left out (no fonts without a QGuiApplication).
    bool mLabelsLeftOut = false;
    //! Why the features of a layer could not all be read during a write; empty while they could.
    QString mReadError;
    int mBlockCounter = 0;
    QHash<const VlmSymbolLayer *, QString> mLineStyles;
    QHash<const VlmSymbolLayer *, QString> mPointSymbolBlocks;
    QHash<QString, int> mBlockHandles;
    QString mBlockHandle;
    QMap<QString, QMap<VlmFeatureId, QString>> mDxfLayerNames;
    VlmCoordinateReferenceSystem mCrs;
    VlmMapSettings mMapSettings;
    QHash<QString, int> mLayerNameAttribute;
    double mFactor = 1.0;
    bool mForce2d = false;
    int mFlags = 0;
    QList<DxfLayer> mLayers;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmDxfExport::Flags )

#endif // VLMDXFEXPORT_H
