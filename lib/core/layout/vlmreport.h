#ifndef VLMREPORT_H
#define VLMREPORT_H

#include "vlmabstractreportsection.h"
#include "vlmmasterlayoutinterface.h"
#include "vlmproject.h"

#include <QObject>
#include <QPointer>

/**
 * A report: a master layout made of a tree of sections, of which it is the root.
 */
class VELM_CORE_EXPORT VlmReport : public QObject, public VlmAbstractReportSection, public VlmMasterLayoutInterface
{
    Q_OBJECT

  public:
    //! A new report of \a project (which does not take it: once the project is deleted the report has none).
    explicit VlmReport( VlmProject *project );

    QString type() const override { return QStringLiteral( "SectionReport" ); }
    QString description() const override { return QObject::tr( "Report" ); }
    QIcon icon() const override;
    VlmProject *layoutProject() const override { return mProject; }
    VlmProject *project() override { return mProject; }
    VlmReport *clone() const override;
    QString name() const override { return mName; }
    //! Renames the report; emits nameChanged().
    void setName( const QString &name ) override;
    VlmMasterLayoutInterface::Type layoutType() const override { return VlmMasterLayoutInterface::Report; }
    //! The report as a new "Report" element holding its section tree.
    QDomElement writeLayoutXml( QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readLayoutXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;
    void updateSettings() override { reloadSettings(); }

  signals:
    void nameChanged( const QString &name );

  private:
    // guarded: the report does not own its project, which may go first
    QPointer<VlmProject> mProject;
    QString mName;
};

#endif // VLMREPORT_H
