/*
 * Declares a legend node for entries that need no drawing code of their own.
 */
#ifndef VLMSIMPLELEGENDNODE_H
#define VLMSIMPLELEGENDNODE_H

#include "vlmlayertreemodellegendnode.h"

/**
 * A legend node with an arbitrary label and icon.
 */
class VELM_CORE_EXPORT VlmSimpleLegendNode : public VlmLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    VlmSimpleLegendNode( VlmLayerTreeLayer *nodeLayer, const QString &label, const QIcon &icon = QIcon(), QObject *parent = nullptr, const QString &key = QString() );

    QVariant data( int role ) const override;

  private:
    // Shown only while the user label is empty.
    QString mLabel;
    QString mId;
    QIcon mIcon;
    // When empty, the node reports no rule key.
    QString mKey;
};

#endif // VLMSIMPLELEGENDNODE_H
