#pragma once

// The transfer page's personal panes as a test finds them: by the names the
// page gives its parts. A fixture that holds the page (`page`) and the
// widget it is built into (`host`) derives from PersonalParts<Fixture>.

#include "tests/support/windowtesting.h"
#include "transfer/page/prtansferviewcontroller.h"
#include "transfer/page/prtransferpersonalpane.h"
#include "transfer/personal/transferrecordload.h"
#include "widgets/recordmodels.h"

#include <QMenu>
#include <QTableView>

template<typename Fixture>
class PersonalParts
{
protected:
    PRTransferPersonalPane *paneNamed(const char *name) const
    {
        return testsupport::child<PRTransferPersonalPane>(self().page.get(), name);
    }
    PRTransferRecordLoad &recordLoad() const
    {
        return *testsupport::child<PRTransferRecordLoad>(self().page.get(), "recordLoad");
    }
    // A part of a pane: its actions and model are the pane's, its widgets
    // the pane widget's ("contactView", ...).
    template<typename T>
    T *part(const PRTransferPersonalPane *pane, const char *name) const
    {
        static const char *const views[] = {"", "contactView", "messageView", "noteView"};
        if (T *found = testsupport::child<T>(pane, name))
            return found;
        return testsupport::child<T>(testsupport::child<QWidget>(&self().host, views[int(pane->kind())]), name);
    }
    QTableView *table(const PRTransferPersonalPane *pane) const
    {
        static const char *const names[] = {"", "contactTableView", "messageTableView", "noteTableView"};
        return part<QTableView>(pane, names[int(pane->kind())]);
    }
    PRArrayController *rows(const PRTransferPersonalPane *pane) const
    {
        return part<PRArrayController>(pane, "controller");
    }
    QMenu *menuOf(const PRTransferPersonalPane *pane) const
    {
        static const char *const names[] = {"", "contactMenu", "messageMenu", "noteMenu"};
        return part<QMenu>(pane, names[int(pane->kind())]);
    }

private:
    const Fixture &self() const { return static_cast<const Fixture &>(*this); }
};
