#ifndef VLMPROVIDERMETADATA_H
#define VLMPROVIDERMETADATA_H

#include "velm_core.h"
#include "vlmdataprovider.h"

#include <QString>

#include <functional>

/**
 * What the provider registry knows of one provider: its unique key, a description, and
 * either the file of a library that implements it or a creation function.
 */
class VELM_CORE_EXPORT VlmProviderMetadata
{
  public:
    //! Creates a provider for a data source with the given options; null on failure.
    typedef std::function<VlmDataProvider *( const QString &, const VlmDataProvider::ProviderOptions & )> CreateDataProviderFunction;

    //! A provider implemented in the library file \a _library.
    VlmProviderMetadata( const QString &_key, const QString &_description, const QString &_library )
      : mKey( _key ), mDescription( _description ), mLibrary( _library )
    {}
    //! A provider made by the creation function \a function.
    VlmProviderMetadata( const QString &key, const QString &description, const CreateDataProviderFunction &function )
      : mKey( key ), mDescription( description ), mCreateFunction( function )
    {}
    virtual ~VlmProviderMetadata() = default;

    //! The unique key of the provider.
    QString key() const { return mKey; }
    //! A description for lists of providers.
    QString description() const { return mDescription; }
    //! The library file name used to load the provider; empty for a creation function.
    QString library() const { return mLibrary; }
    //! The creation function (empty for a library provider).
    CreateDataProviderFunction createFunction() const { return mCreateFunction; }

    //! A new provider of \a uri, or null.
    VlmDataProvider *createProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options ) const
    {
      return mCreateFunction ? mCreateFunction( uri, options ) : nullptr;
    }

  private:
    QString mKey;
    QString mDescription;
    QString mLibrary;
    CreateDataProviderFunction mCreateFunction;
};

#endif // VLMPROVIDERMETADATA_H
