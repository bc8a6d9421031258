// The baseline a forwarding start is measured against: a process that
// builds a bare QCoreApplication and ends.
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
