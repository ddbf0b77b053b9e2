#ifndef VLMSERVERPARAMETERS_H
#define VLMSERVERPARAMETERS_H

#include "vlmserverparameter.h"

#include <QMap>
#include <QUrlQuery>

/**
 * The global parameters of a request, loaded from a URL query. Keys are upper-cased.
 */
class VELM_SERVER_EXPORT VlmServerParameters
{
    Q_GADGET

  public:
    VlmServerParameters();
    VlmServerParameters( const QUrlQuery &query );
    virtual ~VlmServerParameters() = default;

    //! Loads new parameters from \a query (the present ones are removed).
    void load( const QUrlQuery &query );
    void clear();
    //! Adds (or replaces) a parameter; the key is upper-cased.
    void add( const QString &key, const QString &value );
    void remove( const QString &key );
    void remove( VlmServerParameter::Name name );
    QString value( const QString &key ) const;
    QUrlQuery urlQuery() const;
    QMap<QString, QString> toMap() const;

    QString service() const;
    QString request() const;
    QString map() const;
    QString fileName() const;
    QString version() const;

  protected:
    //! Loads a parameter that is not a common one; returns whether it was taken.
    virtual bool loadParameter( const QString &name, const QString &value );

  private:
    QString value( VlmServerParameter::Name name ) const;

    QMap<QString, QString> mUnmanagedParameters;
    QMap<VlmServerParameter::Name, VlmServerParameter> mParameters;
};

#endif // VLMSERVERPARAMETERS_H
