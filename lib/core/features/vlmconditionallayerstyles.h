#ifndef VLMCONDITIONALLAYERSTYLES_H
#define VLMCONDITIONALLAYERSTYLES_H

#include "vlmconditionalstyle.h"

#include <QHash>

/**
 * The conditional style information of a layer: the styles of each field's cells and the full
 * row styles, tested against every row of the attribute table.
 */
class VELM_CORE_EXPORT VlmConditionalLayerStyles
{
  public:
    VlmConditionalLayerStyles() = default;

    VlmConditionalStyles rowStyles() const { return mRowStyles; }
    void setRowStyles( const VlmConditionalStyles &styles ) { mRowStyles = styles; }
    void setFieldStyles( const QString &fieldName, const QList<VlmConditionalStyle> &styles ) { mFieldStyles.insert( fieldName, styles ); }
    QList<VlmConditionalStyle> fieldStyles( const QString &fieldName ) const { return mFieldStyles.value( fieldName ); }

    bool writeXml( QDomNode &node, QDomDocument &doc, const VlmReadWriteContext &context ) const;
    bool readXml( const QDomNode &node, const VlmReadWriteContext &context );

  private:
    QHash<QString, VlmConditionalStyles> mFieldStyles;
    VlmConditionalStyles mRowStyles;
};

#endif // VLMCONDITIONALLAYERSTYLES_H
