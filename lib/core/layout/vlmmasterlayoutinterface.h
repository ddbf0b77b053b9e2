#ifndef VLMMASTERLAYOUTINTERFACE_H
#define VLMMASTERLAYOUTINTERFACE_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QIcon>
#include <QString>

class VlmProject;
class VlmReadWriteContext;

/**
 * Interface for master layout type objects, such as print layouts and reports: the
 * top-level layout documents that a project's layout manager stores.
 */
class VELM_CORE_EXPORT VlmMasterLayoutInterface
{
  public:
    enum Type
    {
      PrintLayout = 0,
      Report = 1,
    };

    virtual ~VlmMasterLayoutInterface() = default;

    //! A copy of the layout; the caller owns it.
    virtual VlmMasterLayoutInterface *clone() const = 0;

    virtual VlmMasterLayoutInterface::Type layoutType() const = 0;

    virtual QString name() const = 0;
    virtual QIcon icon() const = 0;
    virtual void setName( const QString &name ) = 0;

    //! The project the layout belongs to.
    virtual VlmProject *layoutProject() const = 0;

    //! The layout's whole state as a new element of \a document.
    virtual QDomElement writeLayoutXml( QDomDocument &document, const VlmReadWriteContext &context ) const = 0;

    //! Restores the layout's state from the element that writeLayoutXml() made.
    virtual bool readLayoutXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context ) = 0;

    //! Refreshes the layout when global layout options change.
    virtual void updateSettings() = 0;
};

#endif // VLMMASTERLAYOUTINTERFACE_H
