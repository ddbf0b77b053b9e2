#ifndef VLMSYMBOLLAYERREGISTRY_H
#define VLMSYMBOLLAYERREGISTRY_H

#include "velm_core.h"
#include "vlmsymbol.h"

#include <QDomElement>
#include <QMap>
#include <QStringList>

class VlmPathResolver;
class VlmSymbolLayer;
class VlmSymbolLayerAbstractMetadata;

/**
 * Registry of the available symbol layer classes, usually reached through the application
 * object. It holds the built-in types from the start and owns the metadata registered in it.
 */
class VELM_CORE_EXPORT VlmSymbolLayerRegistry
{
  public:
    VlmSymbolLayerRegistry();
    ~VlmSymbolLayerRegistry();

    //! The metadata of the type name, or null.
    VlmSymbolLayerAbstractMetadata *symbolLayerMetadata( const QString &name ) const;

    //! Registers a new type and takes metadata; false (and metadata deleted) when the name is taken or metadata is null.
    bool addSymbolLayerType( VlmSymbolLayerAbstractMetadata *metadata );

    VlmSymbolLayer *createSymbolLayer( const QString &name, const QMap<QString, QString> &properties = QMap<QString, QString>() ) const;
    VlmSymbolLayer *createSymbolLayerFromSld( const QString &name, QDomElement &element ) const;
    void resolvePaths( const QString &name, QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving ) const;
    /**
     * resolvePaths() for every symbol layer element ("layer" with a "class" and "prop"
     * children) below \a element: the paths of the stored form of symbols (a layer's named
     * styles kept as XML, a layer element kept as read) as \a pathResolver reads or writes them.
     */
    void resolvePathsInElement( QDomElement &element, const VlmPathResolver &pathResolver, bool saving ) const;

    //! Names of the available types of a symbol type.
    QStringList symbolLayersForType( VlmSymbol::SymbolType type );

    //! A new layer with default settings for the symbol type.
    static VlmSymbolLayer *defaultSymbolLayer( VlmSymbol::SymbolType type );

  private:
    VlmSymbolLayerRegistry( const VlmSymbolLayerRegistry & ) = delete;
    VlmSymbolLayerRegistry &operator=( const VlmSymbolLayerRegistry & ) = delete;

    QMap<QString, VlmSymbolLayerAbstractMetadata *> mMetadata;
    QStringList mOrder;
};

#endif // VLMSYMBOLLAYERREGISTRY_H
