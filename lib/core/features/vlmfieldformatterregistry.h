#ifndef VLMFIELDFORMATTERREGISTRY_H
#define VLMFIELDFORMATTERREGISTRY_H

#include "velm_core.h"

#include <QHash>
#include <QList>
#include <QObject>

class VlmFieldFormatter;

/**
 * The application-wide registry of field formatters, one per kind, under their ids.
 * The registry owns every formatter added to it; a formatter added later takes precedence
 * over earlier ones with the same id. Ids that are not registered get the fallback formatter.
 * A registry of one's own is not normally needed: use VlmApplication::fieldFormatterRegistry().
 */
class VELM_CORE_EXPORT VlmFieldFormatterRegistry : public QObject
{
    Q_OBJECT

  public:
    //! A registry holding the built-in formatters.
    explicit VlmFieldFormatterRegistry( QObject *parent = nullptr );
    ~VlmFieldFormatterRegistry() override;

    //! Adds \a formatter (the registry takes it; null is ignored).
    void addFieldFormatter( VlmFieldFormatter *formatter );
    //! Removes \a formatter and deletes it; nothing happens when it is not registered.
    void removeFieldFormatter( VlmFieldFormatter *formatter );
    //! Removes the formatter registered under \a id and deletes it.
    void removeFieldFormatter( const QString &id );
    //! The formatter registered under \a id, or the fallback formatter.
    VlmFieldFormatter *fieldFormatter( const QString &id ) const;
    //! The basic formatter used for ids that are not registered.
    VlmFieldFormatter *fallbackFieldFormatter() const;

  signals:
    void fieldFormatterRemoved( VlmFieldFormatter *formatter );
    void fieldFormatterAdded( VlmFieldFormatter *formatter );

  private:
    Q_DISABLE_COPY( VlmFieldFormatterRegistry )
    // in the order of registration: later ones take precedence
    QList<VlmFieldFormatter *> mFormatters;
    VlmFieldFormatter *mFallbackFormatter = nullptr;
};

#endif // VLMFIELDFORMATTERREGISTRY_H
