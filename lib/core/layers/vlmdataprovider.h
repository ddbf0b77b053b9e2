#ifndef VLMDATAPROVIDER_H
#define VLMDATAPROVIDER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmdatasourceuri.h"
#include "vlmerror.h"
#include "vlmrectangle.h"
#include "vlmlayermetadata.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

/**
 * Base class of the data providers: the objects that read a layer's data from its source.
 * A provider tells its data source, extent and reference system, its sub-layers, its subset
 * filter, its error state and its properties.
 */
class VELM_CORE_EXPORT VlmDataProvider : public QObject
{
    Q_OBJECT

  public:
    enum DataCapability
    {
      NoDataCapabilities = 0,
      File = 1,
      Dir = 1 << 1,
      Database = 1 << 2,
      Net = 1 << 3,
    };

    enum ProviderProperty
    {
      EvaluateDefaultValues,
      CustomData = 3000,
    };

    //! Options of provider construction; nothing but a placeholder today.
    struct ProviderOptions
    {
      ProviderOptions() : unused( 0 ) {}
      int unused;
    };

    //! The separator of the fields of a sub-layer entry (index, name, count, geometry type, ...).
    static QString SUBLAYER_SEPARATOR;

    //! A provider of the data source \a uri; the options are not kept.
    explicit VlmDataProvider( const QString &uri = QString(), const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() )
      : mDataSourceURI( uri )
    {
      Q_UNUSED( options )
    }

    //! The reference system of the source; invalid when the provider cannot tell.
    virtual VlmCoordinateReferenceSystem crs() const = 0;

    //! Sets the text of the data source.
    virtual void setDataSourceUri( const QString &uri ) { mDataSourceURI = uri; }

    /**
     * The text of the data source. With \a expandAuthConfig a source that names an
     * authentication configuration is returned as VlmDataSourceUri::uri( true ) writes it:
     * the configuration stays a reference ("authcfg=<id>"), since the text may be stored or
     * shown; the code that opens the connection expands the credentials through
     * VlmAuthManager::updateDataSourceUriItems().
     */
    virtual QString dataSourceUri( bool expandAuthConfig = false ) const
    {
      if ( expandAuthConfig && mDataSourceURI.contains( QLatin1String( "authcfg" ) ) )
      {
        const VlmDataSourceUri uri( mDataSourceURI );
        return uri.uri( true );
      }
      return mDataSourceURI;
    }

    //! The data source as a parsed URI.
    VlmDataSourceUri uri() const { return VlmDataSourceUri( mDataSourceURI ); }
    //! Sets the data source from a parsed URI, whose authentication configuration is kept as a reference.
    void setUri( const VlmDataSourceUri &uri ) { mDataSourceURI = uri.uri( false ); }

    //! The extent of the layer.
    virtual VlmRectangle extent() const = 0;
    //! Whether the provider is usable.
    virtual bool isValid() const = 0;
    //! Recomputes the extents.
    virtual void updateExtents() {}

    //! Sets the subset definition (typically an SQL where clause); false when refused.
    virtual bool setSubsetString( const QString &subset, bool updateFeatureCount = true )
    {
      Q_UNUSED( subset ) Q_UNUSED( updateFeatureCount )
      return false;
    }
    //! Whether subset strings are supported.
    virtual bool supportsSubsetString() const { return false; }
    //! The subset definition in use.
    virtual QString subsetString() const { return QString(); }

    //! The sub-layers, bottom to top, their fields separated by SUBLAYER_SEPARATOR.
    virtual QStringList subLayers() const { return QStringList(); }
    //! The style of each sub-layer, bottom to top.
    virtual QStringList subLayerStyles() const { return QStringList(); }
    //! The number of layers of the source.
    virtual uint subLayerCount() const { return 0; }
    //! Reorders the sub-layers to render.
    virtual void setLayerOrder( const QStringList &layers ) { Q_UNUSED( layers ) }
    //! Sets the visibility of a sub-layer.
    virtual void setSubLayerVisibility( const QString &name, bool vis ) { Q_UNUSED( name ) Q_UNUSED( vis ) }

    //! The provider key, for example "memory" or "ogr".
    virtual QString name() const = 0;
    //! A terse description of the provider.
    virtual QString description() const = 0;
    //! The file-dialog filter of the vector formats the provider reads.
    virtual QString fileVectorFilters() const { return QString(); }
    //! The file-dialog filter of the raster formats the provider reads.
    virtual QString fileRasterFilters() const { return QString(); }
    //! Reloads the data from the source.
    virtual void reloadData() {}
    //! The layer metadata collected from the source; empty metadata where the source has none.
    virtual VlmLayerMetadata layerMetadata() const;
    //! Writes layer metadata to the source; false where the source cannot keep it.
    virtual bool writeLayerMetadata( const VlmLayerMetadata &metadata );

    //! The time stamp of the source when the data were loaded.
    virtual QDateTime timestamp() const { return mTimestamp; }
    //! The current time stamp of the source.
    virtual QDateTime dataTimestamp() const { return QDateTime(); }
    //! The error that keeps the provider from working.
    virtual VlmError error() const { return mError; }
    //! Invalidates the connections of the given name.
    virtual void invalidateConnections( const QString &connection ) { Q_UNUSED( connection ) }
    //! Opens the source in update mode; calls nest.
    virtual bool enterUpdateMode() { return true; }
    //! Leaves update mode.
    virtual bool leaveUpdateMode() { return true; }
    //! Whether the provider listens to notifications of its source; does nothing by default.
    virtual void setListening( bool isListening ) { Q_UNUSED( isListening ) }

    //! The value of a provider property, or \a defaultValue when it is not set.
    QVariant providerProperty( ProviderProperty property, const QVariant &defaultValue = QVariant() ) const
    {
      return mProviderProperties.value( static_cast<int>( property ), defaultValue );
    }
    //! Sets a provider property.
    void setProviderProperty( ProviderProperty property, const QVariant &value )
    {
      mProviderProperties.insert( static_cast<int>( property ), value );
    }

  signals:
    void notify( const QString &msg );
    void dataChanged();
    void fullExtentCalculated();

  public: // protected in use; callable on any provider
    //! Appends a message to the stored error record.
    void appendError( const VlmErrorMessage &message ) { mError.append( message ); }
    //! Replaces the stored error record.
    void setError( const VlmError &error ) { mError = error; }

  protected:
    QDateTime mTimestamp;
    VlmError mError;

  private:
    QString mDataSourceURI;
    QMap<int, QVariant> mProviderProperties;
};

#endif // VLMDATAPROVIDER_H
