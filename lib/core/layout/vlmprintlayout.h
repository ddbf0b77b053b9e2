#ifndef VLMPRINTLAYOUT_H
#define VLMPRINTLAYOUT_H

#include "velm_core.h"
#include "vlmlayout.h"
#include "vlmmasterlayoutinterface.h"

class VlmLayoutAtlas;

/**
 * Print layout, a layout for static or atlas-based output: a named, project-bound page
 * composition with its atlas attached.
 */
class VELM_CORE_EXPORT VlmPrintLayout : public VlmLayout, public VlmMasterLayoutInterface
{
    Q_OBJECT

  public:
    //! A new print layout of \a project (which may be null).
    explicit VlmPrintLayout( VlmProject *project );
    ~VlmPrintLayout() override;

    VlmPrintLayout *clone() const override;

    //! The print layout's atlas, which belongs to the layout.
    VlmLayoutAtlas *atlas();

    VlmProject *layoutProject() const override { return project(); }
    VlmMasterLayoutInterface::Type layoutType() const override { return VlmMasterLayoutInterface::PrintLayout; }
    QIcon icon() const override;
    QString name() const override { return VlmLayout::name(); }
    //! Renames the layout; emits nameChanged().
    void setName( const QString &name ) override;
    QDomElement writeLayoutXml( QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readLayoutXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;
    void updateSettings() override { reloadSettings(); }

    //! The global, project, layout and atlas scopes.
    VlmExpressionContext createExpressionContext() const override;

    //! The layout's content and its atlas as a new "Layout" element.
    QDomElement writeXml( QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  signals:
    //! Emitted when the layout's name is changed.
    void nameChanged( const QString &name );

  private:
    VlmLayoutAtlas *mAtlas = nullptr;
};

#endif // VLMPRINTLAYOUT_H
