#ifndef VLMPROCESSINGREGISTRY_H
#define VLMPROCESSINGREGISTRY_H

#include "velm_core.h"

#include <QMap>
#include <QObject>
#include <QVariantMap>

class VlmProcessingAlgorithm;
class VlmProcessingParameterType;
class VlmProcessingProvider;

/**
 * The registry of processing providers (and through them their algorithms) and of
 * parameter types. It owns what it registers.
 */
class VELM_CORE_EXPORT VlmProcessingRegistry : public QObject
{
    Q_OBJECT

  public:
    explicit VlmProcessingRegistry( QObject *parent = nullptr );
    ~VlmProcessingRegistry() override;

    //! The registered providers, in ascending order of their ids.
    QList<VlmProcessingProvider *> providers() const { return mProviders.values(); }

    /**
     * Registers \a provider: the registry becomes its owner and parent and loads it. A
     * refused provider (null, an id already registered, or a failed load) is not taken: the
     * caller keeps it and false is returned.
     */
    bool addProvider( VlmProcessingProvider *provider );

    //! Removes and deletes a registered provider; false when it is not registered.
    bool removeProvider( VlmProcessingProvider *provider );

    //! Removes and deletes the provider with \a providerId; false when none is registered.
    bool removeProvider( const QString &providerId );

    //! The provider with \a id, or null.
    VlmProcessingProvider *providerById( const QString &id );

    //! All algorithms of all providers.
    QList<const VlmProcessingAlgorithm *> algorithms() const;

    //! The algorithm with \a id ("provider:name"), or null.
    const VlmProcessingAlgorithm *algorithmById( const QString &id ) const;

    //! A new instance of the algorithm with \a id, initialised with \a configuration; the caller owns it. Null when none.
    VlmProcessingAlgorithm *createAlgorithmById( const QString &id, const QVariantMap &configuration = QVariantMap() ) const;

    /**
     * Registers a parameter type, which the registry then owns. A refused type (null, or an
     * id already registered) stays with the caller and false is returned.
     */
    bool addParameterType( VlmProcessingParameterType *type );

    //! Unregisters and deletes \a type.
    void removeParameterType( VlmProcessingParameterType *type );

    //! The parameter type registered under \a id, or null.
    VlmProcessingParameterType *parameterType( const QString &id ) const;

    //! All registered parameter types.
    QList<VlmProcessingParameterType *> parameterTypes() const;

  signals:
    //! Emitted when a provider has been added.
    void providerAdded( const QString &id );
    //! Emitted when a provider has been removed.
    void providerRemoved( const QString &id );
    //! Emitted when a parameter type has been added.
    void parameterTypeAdded( VlmProcessingParameterType *type );
    //! Emitted when a parameter type has been removed and is about to be deleted.
    void parameterTypeRemoved( VlmProcessingParameterType *type );

  private:
    Q_DISABLE_COPY( VlmProcessingRegistry )

    QMap<QString, VlmProcessingProvider *> mProviders;
    QMap<QString, VlmProcessingParameterType *> mParameterTypes;
};

#endif // VLMPROCESSINGREGISTRY_H
