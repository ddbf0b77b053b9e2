#ifndef VLMFIELDFORMATTER_H
#define VLMFIELDFORMATTER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

class VlmVectorLayer;

/**
 * A field formatter turns the attribute values of one field into display texts and sort keys.
 * Formatters share their configuration with the editor widget of the same id; normally one
 * instance of each kind lives in the field formatter registry.
 */
class VELM_CORE_EXPORT VlmFieldFormatter : public VlmDeletionNotice
{
  public:
    VlmFieldFormatter() = default;
    VlmFieldFormatter( const VlmFieldFormatter & ) = default;
    VlmFieldFormatter &operator=( const VlmFieldFormatter & ) = default;
    virtual ~VlmFieldFormatter() = default;

    //! The unique id of the formatter kind.
    virtual QString id() const = 0;

    //! The display text of \a value: by default the field's own display string of the value.
    virtual QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                                    const QVariant &cache, const QVariant &value ) const;

    //! The value by which the field sorts: by default the value unchanged.
    virtual QVariant sortValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                                const QVariant &cache, const QVariant &value ) const;

    //! Numbers are aligned right, everything else left.
    virtual Qt::AlignmentFlag alignmentFlag( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config ) const;

    //! A per-field cache handed to the other operations: none by default.
    virtual QVariant createCache( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config ) const;
};

#endif // VLMFIELDFORMATTER_H
