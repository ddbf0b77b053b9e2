#ifndef VLMMAPLAYER_H
#define VLMMAPLAYER_H

#include "velm_core.h"
#include "vlmlayermetadata.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

/**
 * Base class for all map layer types.
 *
 * This is the part of the class that background tasks rely on: a layer is a QObject
 * that announces its deletion, so that tasks depending on it can be canceled first.
 */
class VELM_CORE_EXPORT VlmMapLayer : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for a layer named \a name.
    explicit VlmMapLayer( const QString &name = QString(), QObject *parent = nullptr );

    //! Emits willBeDeleted() before the layer goes.
    ~VlmMapLayer() override;

    //! Returns the display name of the layer.
    QString name() const { return mName; }

    //! Returns whether the layer is valid and can be used (its data source could be opened).
    bool isValid() const { return mValid; }

    //! Sets a custom property of the layer (user variables are kept as custom properties).
    void setCustomProperty( const QString &key, const QVariant &value ) { mCustomProperties.insert( key, value ); }

    //! The custom property \a key, or \a defaultValue when the layer has none.
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const { return mCustomProperties.value( key, defaultValue ); }

    void removeCustomProperty( const QString &key ) { mCustomProperties.remove( key ); }

  signals:
    //! Emitted in the destructor when the layer is about to be deleted, but it is still
    //! in a perfectly valid state.
    void willBeDeleted();

  protected:
    //! Sets whether the layer is valid.
    void setValid( bool valid ) { mValid = valid; }

  private:
    QString mName;
    bool mValid = false;
    QVariantMap mCustomProperties;

    // metadata

  public:

    /**
     * Returns a reference to the layer's metadata store. The metadata is independent of the
     * layer's own properties: its reference system, title or abstract never change them.
     */
    virtual const VlmLayerMetadata &metadata() const;

    //! Sets the layer's \a metadata store (a copy is kept) and emits metadataChanged().
    virtual void setMetadata( const VlmLayerMetadata &metadata );

    //! Obtains the layer's metadata as an HTML document: every section of the metadata.
    virtual QString htmlMetadata() const;

    /**
     * Retrieves the default URI of the layer's metadata: for a layer on an existing file, the
     * file's path with the extension ".vmx" in place of its own; otherwise the data source
     * itself, which then names a record of the user's database.
     */
    virtual QString metadataUri() const;

    /**
     * Retrieves the default metadata for the layer from metadataUri(), and sets \a resultFlag
     * to true when it was loaded. Returns a status or error message.
     */
    QString loadDefaultMetadata( bool &resultFlag );

    /**
     * Loads the metadata named by \a uri: first tried as a ".vmx" file name; when there is no
     * such file, the record of the user's database "velm.db" whose key is \a uri. Sets
     * \a resultFlag to true when the metadata was loaded; an unreadable, malformed or foreign
     * document leaves the layer's metadata unchanged. Returns a status or error message.
     */
    virtual QString loadNamedMetadata( const QString &uri, bool &resultFlag );

    /**
     * Reads the metadata document stored under the key \a uri in the SQLite database \a db
     * into \a vmx. Returns true when a record was found.
     */
    bool loadNamedMetadataFromDatabase( const QString &db, const QString &uri, QString &vmx );

    /**
     * Saves the layer's metadata to metadataUri(), and sets \a resultFlag to true when it was
     * saved. Returns a status or error message.
     */
    virtual QString saveDefaultMetadata( bool &resultFlag );

    /**
     * Saves the layer's metadata under \a uri: as a file when \a uri names an existing file
     * or ends with ".vmx", otherwise as the record of the user's database "velm.db" whose key is
     * \a uri. Sets \a resultFlag to true when it was saved. Returns a status or error message.
     */
    QString saveNamedMetadata( const QString &uri, bool &resultFlag );

    /**
     * Sets the layer's metadata from a metadata \a document (the content of a ".vmx" file).
     * Returns true on success; otherwise \a errorMessage says why and the metadata is unchanged.
     */
    bool importNamedMetadata( QDomDocument &document, QString &errorMessage );

    /**
     * Exports the layer's metadata into \a doc, which is replaced by a metadata document
     * (the content of a ".vmx" file). \a errorMsg receives an error message on failure.
     */
    void exportNamedMetadata( QDomDocument &doc, QString &errorMsg ) const;

  signals:

    //! Emitted when the layer's metadata is changed.
    void metadataChanged();

  private:
    /**
     * Reads the layer's metadata from the "resourceMetadata" child of the layer's project
     * element \a layerElement; a layer element without one leaves the metadata as it is.
     */
    void readLayerMetadataXml( const QDomElement &layerElement );

    //! Writes the layer's metadata as a "resourceMetadata" child of \a layerElement.
    void writeLayerMetadataXml( QDomElement &layerElement, QDomDocument &document ) const;

    VlmLayerMetadata mMetadata;
};

#endif // VLMMAPLAYER_H
