#ifndef VLMPROCESSINGPROVIDER_H
#define VLMPROCESSINGPROVIDER_H

#include "velm_core.h"

#include <QIcon>
#include <QMap>
#include <QObject>
#include <QStringList>

class VlmProcessingAlgorithm;

/**
 * The abstract base of processing providers: a named set of related algorithms. A provider
 * implements id(), name() and loadAlgorithms(), in which it hands each algorithm to
 * addAlgorithm(); the registry takes ownership of a provider and loads it.
 */
class VELM_CORE_EXPORT VlmProcessingProvider : public QObject
{
    Q_OBJECT

  public:
    explicit VlmProcessingProvider( QObject *parent = nullptr );
    ~VlmProcessingProvider() override;

    //! The provider's icon.
    virtual QIcon icon() const;

    //! The path of an SVG version of the icon.
    virtual QString svgIconPath() const;

    //! The unique, short, unlocalised id.
    virtual QString id() const = 0;

    //! The help id used to build help locations for the algorithms; empty by default.
    virtual QString helpId() const;

    //! The short, localised name.
    virtual QString name() const = 0;

    //! A longer, localised name, by default name().
    virtual QString longName() const;

    //! Whether the provider can be activated.
    virtual bool canBeActivated() const { return true; }

    //! Whether the provider is active and can run algorithms.
    virtual bool isActive() const { return true; }

    //! Raster file extensions the provider can write.
    virtual QStringList supportedOutputRasterLayerExtensions() const;

    //! Vector file extensions the provider can write.
    virtual QStringList supportedOutputVectorLayerExtensions() const;

    //! File extensions for tables without geometry; by default the vector extensions.
    virtual QStringList supportedOutputTableExtensions() const;

    //! The default extension of vector outputs (\a hasGeometry false allows table formats).
    virtual QString defaultVectorFileExtension( bool hasGeometry = true ) const;

    //! The default extension of raster outputs.
    virtual QString defaultRasterFileExtension() const;

    //! Whether outputs other than files (memory layers) are supported; true by default.
    virtual bool supportsNonFileBasedOutput() const;

    //! Loads the provider: the default refreshes the algorithms and returns true.
    virtual bool load()
    {
      refreshAlgorithms();
      return true;
    }

    //! Unloads the provider; the default does nothing.
    virtual void unload() {}

    //! Re-populates the provider with all its algorithms.
    void refreshAlgorithms();

    //! The provider's algorithms (owned by the provider).
    QList<const VlmProcessingAlgorithm *> algorithms() const;

    //! The algorithm named \a name, or null.
    const VlmProcessingAlgorithm *algorithm( const QString &name ) const;

    //! Loads all algorithms, calling addAlgorithm() for each.
    virtual void loadAlgorithms() = 0;

    /**
     * Adds \a algorithm, which the provider then owns. A refused algorithm (null, or a name
     * that the provider already has) is not taken: the caller keeps it and false is returned.
     */
    bool addAlgorithm( VlmProcessingAlgorithm *algorithm );

  signals:
    //! Emitted when the provider has loaded or refreshed its list of algorithms.
    void algorithmsLoaded();

  private:
    Q_DISABLE_COPY( VlmProcessingProvider )

    QMap<QString, VlmProcessingAlgorithm *> mAlgorithms;
};

#endif // VLMPROCESSINGPROVIDER_H
